#pragma once
// Where the maker's web service is, and one exchange with it: https first, then once over http
// when the https attempt brought no answer.

#include <QString>
#include <QStringList>

#include <optional>

#include "online/web_request.h"

namespace pw::online {

inline const QString kCheckPath = QStringLiteral("/php/check2.php");
inline const QString kFeedbackPath = QStringLiteral("/php/feedback.php");

struct ServiceEndpoint {
    QString host;  // a name or an address
    int httpsPort = 443;
    int httpPort = 80;
    QString extraCaFile;  // PEM authorities trusted besides the system's; empty: none

    // The build's host (PW_SERVICE_HOST), overridden by $PARCELWRIGHT_SERVICE_HOST,
    // $PARCELWRIGHT_SERVICE_HTTPS_PORT, $PARCELWRIGHT_SERVICE_HTTP_PORT and
    // $PARCELWRIGHT_CA_FILE. A port that is not a number from 1 to 65535 keeps its default.
    static ServiceEndpoint FromEnvironment();

    // "https://host/php/check2.php", with ":port" when the port is not the scheme's own and the
    // host in brackets when it is an IPv6 address.
    QString Address(bool https, const QString& path) const;
};

struct ServiceExchange {
    std::optional<QString> answer;  // nothing when neither attempt brought one
    bool httpsFailed = false;       // the https attempt raised (and http was tried)
    QString httpsError;             // the client's messages, for whoever wants to know
    QString httpError;
};

// One exchange: PostForm over https and, only when that raises, once more over http with the
// same fields. An https answer with an error status ends the exchange like any answer.
// context.extraCaFile is taken from the endpoint.
ServiceExchange ExchangeWithService(const ServiceEndpoint& endpoint, const QString& path,
                                    const QStringList& fields, int timeoutMs,
                                    RequestContext context = {});

// The same with the endpoint from the environment and the system's client.
ServiceExchange ExchangeWithService(const QString& path, const QStringList& fields, int timeoutMs);

}  // namespace pw::online
