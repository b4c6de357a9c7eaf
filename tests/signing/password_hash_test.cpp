// Secrets kept as a salted key derivation: records, their checking, and the parent PIN's
// form.
#include "signing/password_hash.h"


#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(PasswordHashTest, ARecordNamesSchemeIterationsSaltAndHashAndHidesTheSecret)
{
    // Records are scheme, iterations, salt and hash joined by single blanks. The pattern requires
    // 20000 iterations, 32 hex digits of salt and 64 of hash.
    const tv::Result<QString> record = tv::passwordRecord(QStringLiteral("4711"));
    ASSERT_TRUE(record) << record.error();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^pbkdf2-sha256 20000 [0-9a-f]{32} [0-9a-f]{64}$"))
                    .match(*record)
                    .hasMatch())
        << record->toStdString();
    EXPECT_FALSE(record->contains(QStringLiteral("4711")));
    EXPECT_TRUE(tv::isPasswordRecord(*record));
    // A fresh salt each time: the same secret never gives the same record.
    const tv::Result<QString> again = tv::passwordRecord(QStringLiteral("4711"));
    ASSERT_TRUE(again);
    EXPECT_NE(*record, *again);
}

// The near misses are one digit changed, one digit short, one digit more, a leading blank and an
// empty secret.
TEST(PasswordHashTest, OnlyTheSecretItselfMatches)
{
    const QString secret = QStringLiteral("20260513");
    const tv::Result<QString> record = tv::passwordRecord(secret);
    ASSERT_TRUE(record);
    const struct
    {
        QString tried;
        bool matches;
    } cases[] = {
        {secret, true},
        {QStringLiteral("20260514"), false},
        {QStringLiteral("2026051"), false},
        {QStringLiteral("202605130"), false},
        {QStringLiteral(" 20260513"), false},
        {QString(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tv::passwordMatches(*record, c.tried), c.matches) << c.tried.toStdString();
}

TEST(PasswordHashTest, OtherIterationsStillVerifyAndMalformedRecordsMatchNothing)
{
    const tv::Result<QString> record = tv::passwordRecord(QStringLiteral("1234"));
    ASSERT_TRUE(record);
    // Fields: [0] scheme, [1] iterations, [2] salt, [3] hash. The real salt and hash are reused to
    // build records that are wrong in just one place.
    const QStringList fields = record->split(QLatin1Char(' '));
    const QString hash = fields[3];
    const QString salt = fields[2];

    // PBKDF2-HMAC-SHA256("password", "salt", 1): RFC 7914's first test vector.
    const QString rfc = QStringLiteral(
        "pbkdf2-sha256 1 73616c74 120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    // The record has 1 iteration and 8 hex digits of salt, so records other than freshly made ones
    // are accepted as long as they are well formed.
    EXPECT_TRUE(tv::isPasswordRecord(rfc));
    EXPECT_TRUE(tv::passwordMatches(rfc, QStringLiteral("password")));

    // The malformed cases are a wrong scheme, iterations of zero, negative or not a number, a
    // missing field, an empty salt from a double blank, a hash two digits short, and an extra
    // field. Each must be refused by isPasswordRecord and match no secret.
    const QString malformed[] = {
        QString(),
        QStringLiteral("1234"),
        QStringLiteral("pbkdf2-sha1 20000 %1 %2").arg(salt, hash),
        QStringLiteral("pbkdf2-sha256 0 %1 %2").arg(salt, hash),
        QStringLiteral("pbkdf2-sha256 -5 %1 %2").arg(salt, hash),
        QStringLiteral("pbkdf2-sha256 many %1 %2").arg(salt, hash),
        QStringLiteral("pbkdf2-sha256 20000 %1").arg(salt),
        QStringLiteral("pbkdf2-sha256 20000  %1").arg(hash),
        QStringLiteral("pbkdf2-sha256 20000 %1 %2").arg(salt, hash.left(62)),
        QStringLiteral("pbkdf2-sha256 20000 %1 %2 extra").arg(salt, hash),
    };
    for (const QString &m : malformed) {
        EXPECT_FALSE(tv::isPasswordRecord(m)) << m.toStdString();
        EXPECT_FALSE(tv::passwordMatches(m, QStringLiteral("1234"))) << m.toStdString();
    }
}

// Only 4 to 8 ASCII digits are accepted. Fullwidth and Arabic-Indic digits, a sign and an inner
// blank are all refused.
TEST(PasswordHashTest, AParentPinIsFourToEightDigits)
{
    const struct
    {
        QString pin;
        bool valid;
    } cases[] = {
        {QStringLiteral("1234"), true},       {QStringLiteral("0000"), true},
        {QStringLiteral("12345678"), true},   {QStringLiteral("123"), false},
        {QStringLiteral("123456789"), false}, {QString(), false},
        {QStringLiteral("12a4"), false},      {QStringLiteral("12 34"), false},
        {QStringLiteral("-1234"), false},     {QStringLiteral("１２３４"), false},
        {QStringLiteral("١٢٣٤"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tv::isParentPin(c.pin), c.valid) << c.pin.toStdString();
}

} // namespace
