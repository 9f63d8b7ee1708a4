/*
 * Builds the service's addresses from the environment and carries out one exchange with it.
 * FromEnvironment fills an endpoint, Address turns it into a URL for either scheme, and
 * ExchangeWithService passes that URL to PostForm, turning its exceptions into fields of the
 * result. Callers therefore look at the answer and the error texts instead of catching request
 * errors.
 */
#include "online/service.h"

#include <QtGlobal>

#include <exception>

#ifndef PW_SERVICE_HOST
#error "PW_SERVICE_HOST must name the host of the maker's web service (set by the build)"
#endif

namespace pw::online {

namespace {

// An unset variable reads as empty text, which fails the conversion and gives the fallback, as do
// "0" and "70000"; " 8443 " is trimmed and gives 8443.
int PortFromEnvironment(const char* variable, int fallback) {
    bool ok = false;
    const int port = qEnvironmentVariable(variable).trimmed().toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : fallback;
}

}  // namespace

ServiceEndpoint ServiceEndpoint::FromEnvironment() {
    ServiceEndpoint endpoint;
    endpoint.host = qEnvironmentVariable("PARCELWRIGHT_SERVICE_HOST").trimmed();
    if (endpoint.host.isEmpty()) endpoint.host = QStringLiteral(PW_SERVICE_HOST);
    endpoint.httpsPort = PortFromEnvironment("PARCELWRIGHT_SERVICE_HTTPS_PORT", 443);
    endpoint.httpPort = PortFromEnvironment("PARCELWRIGHT_SERVICE_HTTP_PORT", 80);
    endpoint.extraCaFile = qEnvironmentVariable("PARCELWRIGHT_CA_FILE");
    return endpoint;
}

QString ServiceEndpoint::Address(bool https, const QString& path) const {
    QString address = https ? QStringLiteral("https://") : QStringLiteral("http://");
    const bool ipv6 = host.contains(u':') && !host.startsWith(u'[');
    address += ipv6 ? u'[' + host + u']' : host;
    const int port = https ? httpsPort : httpPort;
    if (port != (https ? 443 : 80)) address += u':' + QString::number(port);
    return address + path;
}

ServiceExchange ExchangeWithService(const ServiceEndpoint& endpoint, const QString& path,
                                    const QStringList& fields, int timeoutMs,
                                    RequestContext context) {
    context.extraCaFile = endpoint.extraCaFile;
    ServiceExchange exchange;
    try {
        exchange.answer = PostForm(endpoint.Address(true, path), fields, timeoutMs, context);
        return exchange;
    } catch (const std::exception& error) {
        // Reached only when PostForm throws; an https error status comes back as an answer and has
        // already returned above. The second attempt gets the full timeoutMs again.
        exchange.httpsFailed = true;
        exchange.httpsError = QString::fromUtf8(error.what());
    }
    try {
        exchange.answer = PostForm(endpoint.Address(false, path), fields, timeoutMs, context);
    } catch (const std::exception& error) {
        // The answer stays unset here, which tells a failed exchange from an empty answer.
        exchange.httpError = QString::fromUtf8(error.what());
    }
    return exchange;
}

ServiceExchange ExchangeWithService(const QString& path, const QStringList& fields, int timeoutMs) {
    return ExchangeWithService(ServiceEndpoint::FromEnvironment(), path, fields, timeoutMs);
}

}  // namespace pw::online
