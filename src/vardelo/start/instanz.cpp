#include "vardelo/start/instanz.hpp"
#include "vardelo/utf8.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vardelo {

namespace {

// A message is one line of JSON; a start names a few files, so a line this long is no start.
constexpr qint64 HOECHSTENS = 1 << 20;
const QByteArray ANTWORT = QByteArrayLiteral("OK\n");

QStringList dateien_aus(const QByteArray& zeile)
{
    QStringList liste;
    const QJsonDocument nachricht = QJsonDocument::fromJson(zeile);
    for (const QJsonValue& wert : nachricht.object().value(QStringLiteral("dateien")).toArray())
        if (wert.isString())
            liste << wert.toString();
    return liste;
}

} // namespace

Instanz::Instanz(const std::filesystem::path& app_ordner, QObject* eltern)
    : QObject(eltern), sperre_(pfad_text(app_ordner / "vardelo.lock")), name_(socket_name(app_ordner))
{
    // Held for the whole run: never stale by age, only when its process is gone.
    sperre_.setStaleLockTime(0);
}

Instanz::~Instanz()
{
    if (server_)
        server_->close();
}

QString Instanz::socket_name(const std::filesystem::path& app_ordner)
{
    QString ordner = QFileInfo(pfad_text(app_ordner)).canonicalFilePath();
    if (ordner.isEmpty())
        ordner = QDir::cleanPath(QFileInfo(pfad_text(app_ordner)).absoluteFilePath());
#ifdef _WIN32
    ordner = ordner.toLower();
#endif
    const QByteArray summe = QCryptographicHash::hash(ordner.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("vardelo-") + QString::fromLatin1(summe.left(24));
}

Instanz::Rolle Instanz::anmelden(const QStringList& dateien, std::chrono::milliseconds geduld)
{
    QElapsedTimer uhr;
    uhr.start();
    gesendet_ = false;
    for (;;) {
        if (sperre_.tryLock(0)) {
            lauschen(true);
            return Rolle::Erste;
        }
        // No lock can be written here (a write-protected folder): run as before, unguarded, and
        // leave a socket of another window alone.
        if (sperre_.error() != QLockFile::LockFailedError) {
            lauschen(false);
            return Rolle::Erste;
        }
        QString rechner;
        QString programm;
        if (!sperre_.getLockInfo(&andere_pid_, &rechner, &programm))
            andere_pid_ = 0;
        const auto rest = geduld - std::chrono::milliseconds(uhr.elapsed());
        if (senden(dateien, std::max(rest, std::chrono::milliseconds(0)), gesendet_))
            return Rolle::Uebergeben;
        // Sent without an answer: sending again could import the files twice.
        if (gesendet_ || uhr.elapsed() >= geduld.count())
            return Rolle::KeineAntwort;
        // Between its lock and its socket the running one is still starting.
        QThread::msleep(100);
    }
}

bool Instanz::senden(const QStringList& dateien, std::chrono::milliseconds geduld, bool& gesendet)
{
    QElapsedTimer uhr;
    uhr.start();
    const auto rest = [&] { return static_cast<int>(std::max<qint64>(0, geduld.count() - uhr.elapsed())); };
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(std::min(rest(), 1000)))
        return false;
#ifdef _WIN32
    // The start the user made has the foreground; it lends it to the window it hands over to.
    if (andere_pid_ > 0)
        AllowSetForegroundWindow(static_cast<DWORD>(andere_pid_));
#endif
    QJsonObject nachricht;
    nachricht.insert(QStringLiteral("dateien"), QJsonArray::fromStringList(dateien));
    socket.write(QJsonDocument(nachricht).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(rest()))
        return false;
    gesendet = true;
    while (!socket.canReadLine()) {
        if (rest() == 0 || !socket.waitForReadyRead(rest()))
            return false;
    }
    return socket.readLine() == ANTWORT;
}

void Instanz::lauschen(bool abloesen)
{
    if (abloesen) {
        // A socket left behind by a program that was killed; the lock says it is no longer used.
        QLocalServer::removeServer(name_);
    } else {
        // Without the lock another window may be listening: its socket is not taken over (with
        // access options the server would rename its own over it).
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return;
        }
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        // Later starts then wait in vain and say so; this window works as ever.
        delete server;
        return;
    }
    server_ = server;
    connect(server, &QLocalServer::newConnection, this, &Instanz::verbindung);
}

void Instanz::verbindung()
{
    while (QLocalSocket* socket = server_ ? server_->nextPendingConnection() : nullptr) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { lesen(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        lesen(socket);
    }
}

void Instanz::lesen(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > HOECHSTENS)
            socket->abort();
        return;
    }
    const QStringList dateien = dateien_aus(socket->readLine(HOECHSTENS));
    // Answered first: the other start ends at once, the import may take a while.
    socket->write(ANTWORT);
    socket->flush();
    socket->disconnectFromServer();
    ausliefern(dateien);
}

void Instanz::ausliefern(const QStringList& dateien)
{
    // Only files that are there: a start names them as the user gave them.
    QStringList vorhanden;
    for (const QString& datei : dateien)
        if (QFileInfo(datei).isFile())
            vorhanden << datei;
    if (empfaenger_)
        empfaenger_(vorhanden);
    else
        wartend_.push_back(vorhanden);
}

void Instanz::empfangen(std::function<void(const QStringList&)> empfaenger)
{
    empfaenger_ = std::move(empfaenger);
    std::vector<QStringList> liste = std::move(wartend_);
    wartend_.clear();
    for (const QStringList& dateien : liste)
        ausliefern(dateien);
}

} // namespace vardelo
