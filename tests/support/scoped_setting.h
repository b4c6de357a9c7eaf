#pragma once

#include "platform/settings.h"
#include "tests/mixer/scoped_variable.h"

#include <optional>

namespace tv::test {

// One setting's environment override for the lifetime of the object: the program-wide
// settings are read again when it is set and when it is restored.
class ScopedSetting
{
public:
    ScopedSetting(const char *variable, const QString &value)
        : m_variable(std::in_place, variable, value.toUtf8())
    {
        Settings::setLauncherDir({});
    }
    ~ScopedSetting()
    {
        m_variable.reset();
        Settings::setLauncherDir({});
    }
    ScopedSetting(const ScopedSetting &) = delete;
    ScopedSetting &operator=(const ScopedSetting &) = delete;

private:
    std::optional<ScopedVariable> m_variable;
};

} // namespace tv::test
