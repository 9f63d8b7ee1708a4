#pragma once
// The project's reference web service (scripts/reference-service.py) for a test: started on free
// loopback ports with a certificate made for the occasion, stopped with the object. The test
// sets its answers and reads back every request it received.
//
//     pw::test::ReferenceService service;           // listening when the constructor returns
//     pw::test::ServiceEnvironment use(service);    // the program talks to it from now on
//     service.SetAnswers(R"({"check": {"version": "2.1"}})");
//     ... run the program's request ...
//     EXPECT_EQ(service.Requests().size(), 1);

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtGlobal>

#include <stdexcept>
#include <string>

#include "support/scoped_env.h"

#ifndef PW_PYTHON3
#error "PW_PYTHON3 must name the Python 3 interpreter (set by tests/CMakeLists.txt)"
#endif
#ifndef PW_REFERENCE_SERVICE
#error "PW_REFERENCE_SERVICE must name scripts/reference-service.py (set by tests/CMakeLists.txt)"
#endif

namespace pw::test {

// One request as the service received it.
struct RecordedRequest {
    QString scheme;  // "http" or "https"
    QString method;
    QString path;
    QList<QPair<QString, QString>> headers;  // in the order received
    QString contentType;
    QByteArray body;  // raw
    // Form fields decoded from UTF-8, in order; empty when the body was not a form.
    QList<QPair<QString, QString>> fields;

    // The first header of that name (any case); empty when absent.
    QString Header(const QString& name) const {
        for (const auto& header : headers)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) return header.second;
        return {};
    }
    bool HasHeader(const QString& name) const {
        for (const auto& header : headers)
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
    // The fields as "name=value" lines.
    QStringList FieldLines() const {
        QStringList lines;
        for (const auto& field : fields) lines << field.first + u'=' + field.second;
        return lines;
    }
    // The value of the first field of that name; empty when absent.
    QString Field(const QString& name) const {
        for (const auto& field : fields)
            if (field.first == name) return field.second;
        return {};
    }
};

class ReferenceService {
public:
    // Starts the service and waits (bounded) until both ports listen. Throws std::runtime_error
    // when it does not come up.
    ReferenceService() {
        if (!folder_.isValid()) throw std::runtime_error("no temporary folder for the service");
        SetAnswers("{}");
        process_.setProgram(QStringLiteral(PW_PYTHON3));
        process_.setArguments({QStringLiteral(PW_REFERENCE_SERVICE), "--bind", "127.0.0.1",
                               "--http-port", "0", "--https-port", "0",
                               "--tls-dir", folder_.filePath("tls"),
                               "--answers", AnswersPath(), "--log", LogPath()});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        QByteArray output;
        const QDeadlineTimer deadline(30000);
        while (!output.contains('\n')) {
            if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())) ||
                deadline.hasExpired()) {
                const QByteArray errors = process_.readAllStandardError();
                Stop();
                throw std::runtime_error("the reference service did not start: " +
                                         errors.toStdString());
            }
            output += process_.readAllStandardOutput();
        }
        // "ready http=<port> https=<port>"
        for (const QByteArray& word : output.trimmed().split(' ')) {
            if (word.startsWith("http=")) httpPort_ = word.mid(5).toInt();
            if (word.startsWith("https=")) httpsPort_ = word.mid(6).toInt();
        }
        if (httpPort_ <= 0 || httpsPort_ <= 0) {
            Stop();
            throw std::runtime_error("unexpected first line from the service: " +
                                     output.toStdString());
        }
    }

    ~ReferenceService() { Stop(); }
    ReferenceService(const ReferenceService&) = delete;
    ReferenceService& operator=(const ReferenceService&) = delete;

    int httpPort() const { return httpPort_; }
    int httpsPort() const { return httpsPort_; }
    // The service's self-signed certificate, to be trusted as an authority.
    QString caFile() const { return folder_.filePath("tls/cert.pem"); }

    QString Address(bool https, const QString& path) const {
        return (https ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
               QString::number(https ? httpsPort_ : httpPort_) + path;
    }

    // The answers as JSON (see scripts/reference-service.py); read by the service at every
    // request, so they may change between requests.
    void SetAnswers(const QByteArray& json) {
        if (QJsonDocument::fromJson(json).isNull())
            throw std::runtime_error("answers are not JSON: " + json.toStdString());
        QSaveFile file(AnswersPath());
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
            throw std::runtime_error("cannot write the service's answers");
    }

    // Every request received so far, in order.
    QList<RecordedRequest> Requests() const {
        QList<RecordedRequest> requests;
        QFile log(LogPath());
        if (!log.open(QIODevice::ReadOnly)) return requests;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.trimmed().isEmpty()) continue;
            const QJsonObject entry = QJsonDocument::fromJson(line).object();
            RecordedRequest request;
            request.scheme = entry["scheme"].toString();
            request.method = entry["method"].toString();
            request.path = entry["path"].toString();
            request.contentType = entry["content_type"].toString();
            request.body = entry["body"].toString().toLatin1();
            for (const QJsonValue header : entry["headers"].toArray())
                request.headers.append({header[0].toString(), header[1].toString()});
            for (const QJsonValue field : entry["fields"].toArray())
                request.fields.append({field[0].toString(), field[1].toString()});
            requests.append(request);
        }
        return requests;
    }

    // The requests to one path over one scheme.
    QList<RecordedRequest> Requests(const QString& scheme, const QString& path) const {
        QList<RecordedRequest> matching;
        for (const RecordedRequest& request : Requests())
            if (request.scheme == scheme && request.path == path) matching.append(request);
        return matching;
    }

    // Waits (bounded) until the service has received at least `count` requests; false when the
    // time ran out first.
    bool WaitForRequests(qsizetype count, int timeoutMs = 20000) const {
        const QDeadlineTimer deadline(timeoutMs);
        while (Requests().size() < count) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(5);
        }
        return true;
    }

private:
    QString AnswersPath() const { return folder_.filePath("answers.json"); }
    QString LogPath() const { return folder_.filePath("requests.jsonl"); }

    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    QTemporaryDir folder_;
    QProcess process_;
    int httpPort_ = 0;
    int httpsPort_ = 0;
};

// Points the program at a reference service for as long as it lives: the service host and ports,
// and its certificate trusted (unless trustCertificate is false). No proxy is used meanwhile.
// Set it up before any request thread starts.
class ServiceEnvironment {
public:
    explicit ServiceEnvironment(const ReferenceService& service, bool trustCertificate = true) {
        environment_.Set("PARCELWRIGHT_SERVICE_HOST", "127.0.0.1");
        environment_.Set("PARCELWRIGHT_SERVICE_HTTPS_PORT", std::to_string(service.httpsPort()));
        environment_.Set("PARCELWRIGHT_SERVICE_HTTP_PORT", std::to_string(service.httpPort()));
        if (trustCertificate) environment_.Set("PARCELWRIGHT_CA_FILE", service.caFile().toLocal8Bit().toStdString());
        else environment_.Unset("PARCELWRIGHT_CA_FILE");
        for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            environment_.Unset(proxy);
    }

private:
    ScopedEnv environment_;
};

}  // namespace pw::test
