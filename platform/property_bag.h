#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

class QSettings;

namespace tv {

// The stored properties of a custom control, kept under their names. A property whose value
// equals its default is not stored, so a control loaded from a bag reads the default for it.
// Values are kept as plain texts, numbers and flags so that they survive an INI file.
class PropertyBag
{
public:
    PropertyBag() = default;
    explicit PropertyBag(QVariantMap values) : m_values(std::move(values)) {}

    // The stored value, or defaultValue when the name is not stored.
    QVariant read(const QString &name, const QVariant &defaultValue) const;
    // Stores value under name, or removes the name when value equals defaultValue.
    void write(const QString &name, const QVariant &value, const QVariant &defaultValue);

    bool contains(const QString &name) const { return m_values.contains(name); }
    QVariantMap values() const { return m_values; }

    // The bag as a group of an INI file, and back.
    void save(QSettings &settings, const QString &group) const;
    static PropertyBag load(QSettings &settings, const QString &group);

private:
    QVariantMap m_values;
};

} // namespace tv
