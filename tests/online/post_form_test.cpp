// PostForm and the https-then-http exchange against the reference service on loopback.

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <future>

#include "online/service.h"
#include "online/web_request.h"
#include "platform/http_client.h"
#include "support/reference_service.h"

namespace pw::online {
namespace {

using pw::platform::HttpError;
using pw::test::RecordedRequest;

// Covers the awkward values: letters of two and three UTF-8 bytes, a & and a second = within a
// value, and an empty value. The literal is split before the e, which would otherwise be read as
// another digit of the hex escape.
const QStringList kFields = {
    "cmd=check",
    "appname=MERIDUX - Parcelwright",
    "version=2.0",
    QString::fromUtf8("os=Gr\xC3\xBC\xC3\x9F" "e & Co = 100% \xE2\x82\xAC"),
    "local=de-DE",
    "guid=",
    "howmany=3",
};
// A blank becomes +, and ü becomes its two UTF-8 bytes, %C3%BC. The first = of a line separates
// name and value and stays; the later one is data and becomes %3D. The empty guid is sent with its
// name.
const QByteArray kBody =
    "cmd=check&appname=MERIDUX+-+Parcelwright&version=2.0&"
    "os=Gr%C3%BC%C3%9Fe+%26+Co+%3D+100%25+%E2%82%AC&local=de-DE&guid=&howmany=3";

// The environment is built from the service, so the service must be declared first. Tests that
// call PostForm pass their trust in the context, while the exchange tests rely on the environment.
class PostFormTest : public ::testing::Test {
protected:
    pw::test::ReferenceService service;
    pw::test::ServiceEnvironment environment{service};

    // Trusts the service's certificate, as the environment does for the program.
    RequestContext Trusting() const {
        RequestContext context;
        context.extraCaFile = service.caFile();
        return context;
    }

    // The single request the service received; fails the test when there is not exactly one.
    RecordedRequest OnlyRequest() const {
        const auto requests = service.Requests();
        EXPECT_EQ(requests.size(), 1);
        // An empty request is returned when there is none, so the caller's checks fail one by one
        // instead of first() running on an empty list.
        return requests.isEmpty() ? RecordedRequest() : requests.first();
    }
};

TEST_F(PostFormTest, HttpsCarriesTheFormTheHeaderAndTheCharset) {
    const QString answer =
        PostForm(service.Address(true, kCheckPath), kFields, 10000, Trusting());
    EXPECT_TRUE(answer.startsWith("<version>2.0</version>\r\n<url>")) << answer.toStdString();

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.scheme, "https");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/php/check2.php");
    EXPECT_EQ(request.body, kBody);
    EXPECT_EQ(request.FieldLines(), kFields);
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded; charset=utf-8");
    // This header and the charset in the content type belong to https alone; the http test below
    // expects neither.
    EXPECT_EQ(request.Header("Connection"), "close");
}

TEST_F(PostFormTest, HttpCarriesTheFormWithoutCharsetOrExtraHeader) {
    service.SetAnswers(R"({"feedback": {"body": " OK\r\n"}})");
    // The answer comes back with its blank and line break in place. PostForm trims nothing, so
    // judging the text is left to its callers.
    EXPECT_EQ(PostForm(service.Address(false, kFeedbackPath), kFields, 10000), " OK\r\n");

    const RecordedRequest request = OnlyRequest();
    EXPECT_EQ(request.scheme, "http");
    EXPECT_EQ(request.path, "/php/feedback.php");
    EXPECT_EQ(request.body, kBody);
    EXPECT_EQ(request.FieldLines(), kFields);
    EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
    EXPECT_FALSE(request.HasHeader("Connection"));
}

TEST_F(PostFormTest, TheAnswerIsDecodedByItsDeclaredCharset) {
    service.SetAnswers(
        R"({"check": {"important": "Gr\u00fc\u00dfe", "charset": "iso-8859-1"}})");
    const QStringList lines =
        AnswerLines(PostForm(service.Address(true, kCheckPath), kFields, 10000, Trusting()));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(ExtractTagValue(lines[5], "important"), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e"));
}

TEST_F(PostFormTest, AnErrorStatusIsAnAnswerOverHttpsAndAFailureOverHttp) {
    // No scheme is named, so the same error page is given over https and http, and the difference
    // below comes from PostForm.
    service.SetAnswers(R"({"check": {"status": 500, "body": "broken page"}})");
    EXPECT_EQ(PostForm(service.Address(true, kCheckPath), kFields, 10000, Trusting()),
              "broken page");
    try {
        PostForm(service.Address(false, kCheckPath), kFields, 10000);
        // Reached only when nothing was thrown; without it a missing error would let the test
        // pass.
        FAIL() << "no error for status 500 over http";
    } catch (const HttpError& error) {
        EXPECT_STREQ(error.what(), "HTTP/1.1 500 Internal Server Error");
    }
}

TEST_F(PostFormTest, AnUntrustedCertificateIsRefused) {
    try {
        // A plain context names no extra certificate file, so the service's self-signed
        // certificate has nothing to vouch for it.
        PostForm(service.Address(true, kCheckPath), kFields, 10000, RequestContext());
        FAIL() << "the self-signed certificate was accepted";
    } catch (const HttpError& error) {
        EXPECT_NE(std::string(error.what()).find("SSL certificate problem"), std::string::npos)
            << error.what();
    }
    // The handshake fails before the form is sent, so the service has nothing to log.
    EXPECT_TRUE(service.Requests().isEmpty());
}

TEST_F(PostFormTest, ASilentServiceTimesOut) {
    service.SetAnswers(R"({"check": {"delay_ms": 60000}})");
    try {
        // The limit of 1000 ms runs out long before the answer, which is held back for 60000 ms.
        PostForm(service.Address(true, kCheckPath), kFields, 1000, Trusting());
        FAIL() << "an answer arrived";
    } catch (const HttpError& error) {
        EXPECT_NE(std::string(error.what()).find("timed out"), std::string::npos) << error.what();
    }
}

TEST_F(PostFormTest, NobodyListening) {
    // The service's http port, over https: a TLS handshake with a plain server fails; a port
    // nobody listens on refuses.
    EXPECT_THROW(PostForm(QStringLiteral("https://127.0.0.1:%1/php/check2.php")
                              .arg(service.httpPort()),
                          kFields, 3000, Trusting()),
                 HttpError);
    EXPECT_THROW(PostForm("http://127.0.0.1:1/php/check2.php", kFields, 3000), HttpError);
}

TEST_F(PostFormTest, AStopEndsAWaitingRequestAtOnce) {
    service.SetAnswers(R"({"check": {"delay_ms": 60000}})");
    // Declared before the future, and so destroyed after it. A future from std::async waits for
    // its thread when destroyed, so stop and context stay alive for the request even if the ASSERT
    // below ends the test early.
    pw::platform::RequestStop stop;
    RequestContext context = Trusting();
    context.stop = &stop;
    auto request = std::async(std::launch::async, [&] {
        return PostForm(service.Address(true, kCheckPath), kFields, 30000, context);
    });
    // Stop once the service has the request, that is while the client waits for the answer.
    ASSERT_TRUE(service.WaitForRequests(1));
    stop.Stop();
    try {
        // get() throws the error of the request's thread again here, where it can be checked.
        request.get();
        FAIL() << "an answer arrived";
    } catch (const HttpError& error) {
        EXPECT_STREQ(error.what(), "The request was stopped");
    }
    // A stopped stop ends the next request before it starts.
    EXPECT_THROW(PostForm(service.Address(false, kCheckPath), kFields, 30000, context), HttpError);
    // Still the one request from before: the second call ended without reaching the service.
    EXPECT_EQ(service.Requests().size(), 1);
}

TEST_F(PostFormTest, ExchangeFallsBackToHttpOnceWhenHttpsGivesNoAnswer) {
    service.SetAnswers(R"({"https": {"check": {"delay_ms": 60000}},
                           "http": {"check": {"version": "2.1"}}})");
    // The limit of 1000 ms cuts off the https attempt, whose answer is held back, and the http
    // attempt then gets its answer at once.
    const ServiceExchange exchange =
        ExchangeWithService(ServiceEndpoint::FromEnvironment(), kCheckPath, kFields, 1000);
    ASSERT_TRUE(exchange.answer.has_value()) << exchange.httpError.toStdString();
    EXPECT_TRUE(exchange.answer->startsWith("<version>2.1</version>"));
    // The flag stays set although an answer came, so a caller can tell that it arrived by the
    // fallback.
    EXPECT_TRUE(exchange.httpsFailed);

    const auto https = service.Requests("https", kCheckPath);
    const auto http = service.Requests("http", kCheckPath);
    ASSERT_EQ(https.size(), 1);
    ASSERT_EQ(http.size(), 1);
    // The fallback sends the same form again, byte for byte.
    EXPECT_EQ(http[0].body, https[0].body);
    EXPECT_EQ(http[0].body, kBody);
}

TEST_F(PostFormTest, ExchangeEndsWithAnHttpsErrorPage) {
    service.SetAnswers(R"({"https": {"feedback": {"status": 500, "body": "ERROR inside"}}})");
    const ServiceExchange exchange =
        ExchangeWithService(ServiceEndpoint::FromEnvironment(), kFeedbackPath, kFields, 10000);
    ASSERT_TRUE(exchange.answer.has_value());
    EXPECT_EQ(*exchange.answer, "ERROR inside");
    // Any answer over https ends the exchange, even an error page with status 500. The count below
    // confirms that http was not tried.
    EXPECT_FALSE(exchange.httpsFailed);
    EXPECT_EQ(service.Requests().size(), 1);
}

TEST_F(PostFormTest, ExchangeWithNeitherSchemeAnswering) {
    service.SetAnswers(R"({"check": {"status": 503}})");
    // https refused (untrusted), http an error status: no answer, both attempts made.
    pw::test::ServiceEnvironment untrusted(service, false);
    const ServiceExchange exchange = ExchangeWithService(kCheckPath, kFields, 10000);
    EXPECT_FALSE(exchange.answer.has_value());
    EXPECT_TRUE(exchange.httpsFailed);
    // Both errors are kept apart, so the later http failure does not hide why https failed.
    EXPECT_NE(exchange.httpsError.indexOf("SSL certificate problem"), -1);
    EXPECT_EQ(exchange.httpError, "HTTP/1.1 503 Service Unavailable");
    // The http attempt was made exactly once. The https attempt leaves no entry, because the
    // client refused the certificate before sending.
    EXPECT_EQ(service.Requests("http", kCheckPath).size(), 1);
}

}  // namespace
}  // namespace pw::online
