/*
 * Covers the way from a product name to an opened help page. The name becomes a slug, the slug is
 * joined to the maker's site, and the address goes to a fake shell that can refuse it, throw or
 * answer later. The site comes from the build unless an environment variable replaces it, so tests
 * set that variable through a guard that restores it.
 */
#include "identity/online_help.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "platform/fakes/fake_shell.h"
#include "platform/shell.h"

namespace pw::identity {
namespace {

TEST(OnlineHelp, ProductSlug) {
    struct Case {
        QString product;
        QString slug;
    };
    // Each space becomes one hyphen, with no trimming or merging, and only ASCII letters are
    // lowered. That keeps U+0130 a single character, which full Unicode lowering would turn into
    // two.
    const Case cases[] = {
        {"Parcelwright", "parcelwright"},
        {"My Tool X", "my-tool-x"},
        {"  Two  Spaces", "--two--spaces"},
        {QString::fromUtf8("\xC3\x9C" "ber Tool"), QString::fromUtf8("\xC3\x9C" "ber-tool")},
        {QString::fromUtf8("\xC4\xB0" "ZMIR"), QString::fromUtf8("\xC4\xB0" "zmir")},
        {"Tab\tStays_1.0", "tab\tstays_1.0"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product.toStdString());
        EXPECT_EQ(ProductSlug(c.product), c.slug);
    }
}

TEST(OnlineHelp, AddressOnTheMakersSite) {
    EXPECT_EQ(OnlineHelpAddress("https://www.meridux.invalid", "Parcelwright"),
              "https://www.meridux.invalid/help/parcelwright/");
    EXPECT_EQ(OnlineHelpAddress("http://127.0.0.1:8080", "My Tool"),
              "http://127.0.0.1:8080/help/my-tool/");
}

// Sets PARCELWRIGHT_WEB_SITE for one test and puts the old value back.
class WebSiteOverride {
public:
    // A null array removes the variable, while an empty one that is not null would set it to
    // nothing. The old state is read in the initialisers, before the body changes it.
    explicit WebSiteOverride(const QByteArray& value)
        : had_(qEnvironmentVariableIsSet(kName)), saved_(qgetenv(kName)) {
        if (value.isNull()) qunsetenv(kName);
        else qputenv(kName, value);
    }
    ~WebSiteOverride() {
        if (had_) qputenv(kName, saved_);
        else qunsetenv(kName);
    }

private:
    static constexpr const char* kName = "PARCELWRIGHT_WEB_SITE";
    // Kept beside the value so that a variable set to an empty text is not confused with one that
    // was not set.
    bool had_;
    QByteArray saved_;
};

TEST(OnlineHelp, TheSiteIsABuildSettingThatTheEnvironmentOverrides) {
    {
        WebSiteOverride none{QByteArray()};
        EXPECT_EQ(MakerWebSite(), QString(PW_WEB_SITE_FOR_TESTS).remove(QRegularExpression("/+$")));
    }
    {
        WebSiteOverride mirror("http://127.0.0.1:9/");
        EXPECT_EQ(MakerWebSite(), "http://127.0.0.1:9");
    }
}

// The page opens; when the desktop refuses it, fails or answers later that no browser took it,
// the caller gets the address, and nothing is thrown.
TEST(OnlineHelp, OpensThePageOrGivesItsAddressWhenNoBrowserTookIt) {
    WebSiteOverride site("https://help.example.invalid");
    const QString page = "https://help.example.invalid/help/parcelwright/";
    platform::FakeShell shell;
    QStringList notOpened;
    const auto tell = [&](const QString& address) { notOpened << address; };
    ShowOnlineHelp(shell, "Parcelwright", tell);
    EXPECT_EQ(shell.openedAddresses, QStringList{page});
    EXPECT_TRUE(notOpened.isEmpty());

    shell.throwOnOpen = true;
    EXPECT_NO_THROW(ShowOnlineHelp(shell, "Parcelwright", tell));
    shell.throwOnOpen = false;
    shell.succeed = false;
    EXPECT_NO_THROW(ShowOnlineHelp(shell, "Parcelwright", tell));
    EXPECT_EQ(notOpened, (QStringList{page, page}));

    // The shell still has succeed set to false, so its late answer is a refusal: the count stays
    // at 2 until Answer runs, then becomes 3.
    shell.answerLater = true;
    ShowOnlineHelp(shell, "Parcelwright", tell);
    EXPECT_EQ(notOpened.size(), 2);
    shell.Answer();
    EXPECT_EQ(notOpened.size(), 3);
    EXPECT_NO_THROW(ShowOnlineHelp(shell, "Parcelwright"));  // nobody to tell
    // Five calls, five addresses: the one that threw and the one without a callback reached the
    // shell as well.
    EXPECT_EQ(shell.openedAddresses.size(), 5);
}

TEST(Shell, OnlyWebAddressesAreHandedToTheDesktop) {
    struct Case {
        QString address;
        bool web;
    };
    const Case cases[] = {
        {"https://www.meridux.invalid/help/parcelwright/", true},
        {"http://example.invalid/download?x=1", true},
        {"HTTPS://EXAMPLE.INVALID/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.invalid/", false},
        {"https://", false},
        {"/home/user/file.csv", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(platform::IsWebAddress(c.address), c.web);
    }
}

}  // namespace
}  // namespace pw::identity
