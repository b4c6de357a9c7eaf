/*
 * Carries the user from a successful login into the catalog window. The window is created and
 * loaded on the first call and reused on later ones.
 */
#include "player/catalog/catalog_entry.h"

#include "http/web_address.h"
#include "platform/link.h"
#include "platform/settings.h"
#include "platform/store.h"
#include "player/catalog/frm_main.h"
#include "player/session/link_client.h"
#include "player/session/navigate_post.h"
#include "player/session/program_values.h"
#include "player/shelf/shelf_files.h"

namespace tv {

void enterCatalog(std::unique_ptr<frmMain> &catalog, const QString &userId,
                  const QString &password)
{
    // Offline, the shelf resumes books as this user left them.
    (void)shelf::recordLastUser(Store::current().root(), userId);
    // A window made by an earlier login is reused without loading it again.
    if (!catalog) {
        catalog = std::make_unique<frmMain>();
        catalog->load();
    }
    const QString query = QStringLiteral("keynumber=") + queryValue(userId) + "&pass=" +
                          queryValue(password) + "&clientType=" +
                          ProgramValues::kClientType;
    // The registration goes out as a post with the body "agentType=toviread", while the id and
    // password travel in the address.
    navigatePost(*catalog->WebBrowser1(),
                 Settings::current().clientServer() + "/register.jsp?" + query,
                 QStringLiteral("agentType=toviread"));
    // What the user typed may hold "@", which separates the command's fields.
    sendLinkCommand(QStringLiteral("enterMain@") + ProgramValues::kClientType + "@" +
                    link::field(userId) + "@" + link::field(password));
    // The window shows last, after the browser and the launcher have been told.
    catalog->show();
}

} // namespace tv
