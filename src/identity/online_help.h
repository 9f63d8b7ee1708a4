#pragma once
// Online Help: the product's help page on the maker's web site.

#include <QString>

#include <functional>

namespace pw::platform {
class Shell;
}

namespace pw::identity {

// The maker's web site without a trailing "/": $PARCELWRIGHT_WEB_SITE when set (for tests and
// private mirrors), else the site the build was configured with (PW_WEB_SITE).
QString MakerWebSite();

// "Parcelwright" -> "parcelwright", "My Tool X" -> "my-tool-x"; only A-Z are lowered.
QString ProductSlug(const QString& productName);

// site + "/help/" + slug + "/".
QString OnlineHelpAddress(const QString& site, const QString& productName);

// Opens the help page of productName; never throws. When no browser took it, notOpened gets
// the page's address (on the interface thread, once the desktop has answered), so that the user
// can open it by other means.
void ShowOnlineHelp(platform::Shell& shell, const QString& productName,
                    std::function<void(const QString& address)> notOpened = {});

}  // namespace pw::identity
