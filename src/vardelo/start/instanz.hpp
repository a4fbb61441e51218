#pragma once
// One running window per application folder.
//
// The first start holds the lock file "vardelo.lock" in the application folder and listens on a
// local socket named after that folder.  A later start finds the lock held, hands the running
// window the statement files of its command line and ends; the running one imports them with its
// own import command and comes to the front (without files it only comes to the front).  A lock
// left by a program that died (a crash, a killed process) is taken over: the lock file names the
// process that holds it, and a process that is gone holds nothing.
//
// Only the window's start uses it: "--pruefen" reads statement files without a window, and the
// self-check works in folders of its own.  An Instanz lives on the interface thread for the whole
// run; the lock goes with it.  Files that arrive before a receiver is set are kept for it.

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace vardelo {

class Instanz : public QObject {
    Q_OBJECT
public:
    enum class Rolle {
        Erste,        // this start holds the lock and opens the window
        Uebergeben,   // a running window took the files; this start ends
        KeineAntwort, // a running window holds the lock but did not answer in time
    };

    explicit Instanz(const std::filesystem::path& app_ordner, QObject* eltern = nullptr);
    ~Instanz() override;

    // Becomes the folder's instance, or hands the files (absolute paths) to the one running.
    // A running instance that is still starting or busy is waited for up to `geduld`.  A folder
    // in which no lock file can be written (a write-protected medium) lets the start go on as
    // the first, unguarded.
    Rolle anmelden(const QStringList& dateien, std::chrono::milliseconds geduld = std::chrono::seconds(10));

    // The process of the running instance as its lock file names it; 0 when unknown.
    qint64 andere_pid() const { return andere_pid_; }
    // Whether the files reached the running instance's socket, answered or not.
    bool gesendet() const { return gesendet_; }

    // Where the files of later starts go, one call per start (an empty list: only to the front).
    // Starts that arrived before are delivered at once.
    void empfangen(std::function<void(const QStringList&)> empfaenger);

    // The socket's name for a folder: the same for every start with that application folder.
    static QString socket_name(const std::filesystem::path& app_ordner);

private:
    // abloesen: this start holds the lock, so a socket of that name is a dead program's.
    void lauschen(bool abloesen);
    void verbindung();
    void lesen(QLocalSocket* socket);
    void ausliefern(const QStringList& dateien);
    bool senden(const QStringList& dateien, std::chrono::milliseconds geduld, bool& gesendet);

    QLockFile sperre_;
    QString name_;
    QPointer<QLocalServer> server_;
    qint64 andere_pid_ = 0;
    bool gesendet_ = false;
    std::function<void(const QStringList&)> empfaenger_;
    std::vector<QStringList> wartend_;
};

} // namespace vardelo
