/*
 * Builds the address of a product's help page and asks the shell to open it. The two ways this can
 * fail, an exception from the shell and a later answer of false, both end in the caller's
 * notOpened with the same address.
 */
#include "identity/online_help.h"

#include <QtGlobal>

#include "platform/shell.h"

#ifndef PW_WEB_SITE
#error "PW_WEB_SITE must name the maker's web site (set by the build)"
#endif

namespace pw::identity {

QString MakerWebSite() {
    QString site = qEnvironmentVariable("PARCELWRIGHT_WEB_SITE");
    // A variable that is set but empty counts as not set.
    if (site.isEmpty()) site = QStringLiteral(PW_WEB_SITE);
    while (site.endsWith(u'/')) site.chop(1);
    return site;
}

QString ProductSlug(const QString& productName) {
    QString slug = productName;
    for (QChar& c : slug) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
        else if (c == u' ') c = u'-';
    }
    return slug;
}

QString OnlineHelpAddress(const QString& site, const QString& productName) {
    return site + QStringLiteral("/help/") + ProductSlug(productName) + u'/';
}

void ShowOnlineHelp(platform::Shell& shell, const QString& productName,
                    std::function<void(const QString& address)> notOpened) {
    const QString address = OnlineHelpAddress(MakerWebSite(), productName);
    // Holds copies of the callback and the address, because the answer may come after
    // ShowOnlineHelp has returned.
    const auto taken = [notOpened, address](bool opened) {
        if (!opened && notOpened) notOpened(address);
    };
    try {
        shell.OpenWebAddressThen(address, taken);
    } catch (...) {
        // A desktop that cannot open it is no failure of the program: the address is given.
        taken(false);
    }
}

}  // namespace pw::identity
