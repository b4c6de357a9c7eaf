#pragma once

#include <QStringList>
#include <QWidget>

namespace tv {

class bkDLControl;

// The player's start window, never shown: it prepares the local store and fetches the two
// files the login window needs when they are missing.
class frmStart : public QWidget
{
    Q_OBJECT
public:
    explicit frmStart(QWidget *parent = nullptr);

    // The load steps. Every failing step is skipped.
    void load();

    // The launcher's folder from the command line "toviread_client::" + folder; "" when the
    // command line has none. The player only uses it to find the configuration.
    static QString launcherFolder(const QStringList &arguments);

private:
    // Fetches the login window's files.
    bkDLControl *m_download;
};

} // namespace tv
