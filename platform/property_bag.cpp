/*
 * Keeps only non-default properties in a map and copies them to and from one QSettings group.
 * write drops a value equal to its default, and save clears the group first so dropped names also
 * leave the file.
 */
#include "platform/property_bag.h"

#include <QSettings>

namespace tv {

QVariant PropertyBag::read(const QString &name, const QVariant &defaultValue) const
{
    return m_values.value(name, defaultValue);
}

void PropertyBag::write(const QString &name, const QVariant &value, const QVariant &defaultValue)
{
    // QVariant equality decides here, so writing the default back removes a stored value.
    if (value == defaultValue)
        m_values.remove(name);
    else
        m_values.insert(name, value);
}

void PropertyBag::save(QSettings &settings, const QString &group) const
{
    settings.beginGroup(group);
    settings.remove(QString()); // the group holds exactly the bag afterwards
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.endGroup();
}

PropertyBag PropertyBag::load(QSettings &settings, const QString &group)
{
    QVariantMap values;
    settings.beginGroup(group);
    // Only the group's direct keys are read; nested groups are skipped.
    for (const QString &key : settings.childKeys())
        values.insert(key, settings.value(key));
    settings.endGroup();
    return PropertyBag(std::move(values));
}

} // namespace tv
