#pragma once
// The running application's side of the hook channel (HookProtocol.h): it listens on the
// hook socket in the private runtime folder, takes each hook's event from its connection,
// and answers a permission request on the connection that brought it. Everything runs on
// the main thread on non-blocking sockets, and every read is bounded, so that no peer can
// hold the thread, and a connection that misbehaves costs only itself.

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <sys/types.h>

#include "base/Result.h"
#include "claude/HookAnswers.h"
#include "claude/HookEvent.h"

class QSocketNotifier;

class HookServer : public QObject, public HookAnswers {
    Q_OBJECT
  public:
    // Events taken and not yet handled, at most: past it a flood's requests are answered
    // "ask" at once and its notices dropped.
    static constexpr int kMostWaiting = 64;
    // A hook writes its frame as it connects; one that has not sent it whole by then is hung up on.
    static constexpr std::chrono::milliseconds kFrameDeadline{2000};
    // Connections still sending their frame, at most: past it the oldest goes. A hook's frame
    // is there when it is accepted, so only a peer that holds its connection silent is cut.
    static constexpr size_t kMostSending = 128;
    // Bytes held for frames not yet whole, at most: past it the connection holding most goes.
    static constexpr qsizetype kMostHeld = 16 << 20;
    // Connections taken per wake-up of the listener, and the bytes read per wake-up of one.
    static constexpr int kMostPerWake = 8;
    static constexpr qsizetype kMostReadPerWake = 256 * 1024;
    // How often the socket's presence in the folder is checked (a cleaner may remove it).
    static constexpr std::chrono::milliseconds kCheckEvery{3000};

    // Gets each event on a later turn of the event loop than the read that brought it, so
    // the hook has its acknowledgement before any drawing starts.
    using Handler = std::function<void(const ClaudeHook::Event&)>;
    // The hook waiting for this request has gone: nobody receives its answer any more.
    using Gone = std::function<void(const QString& request)>;
    // What the server says in the log (one line each).
    using Say = std::function<void(const QString& line)>;

    HookServer();
    ~HookServer() override;

    // The private folder (mode 0700, ours) the socket is made in.
    void setFolder(const QString& folder) { folder_ = folder; }
    QString socketPath() const;
    void onSay(Say say) { say_ = std::move(say); }

    // Listens on the socket; a failure gives the reason in one line.
    Outcome serve(Handler handler, Gone gone);

    // The first answer to a request goes to its hook, which then ends; later ones are dropped.
    void answer(const QString& request, const QString& behavior) override;

    // Connections open now (for tests and figures).
    size_t connections() const { return callers_.size(); }

  private:
    struct Caller;
    Outcome listen();
    void stopListening();
    void accept();
    void take(int fd);
    void read(Caller* caller);
    void framed(Caller* caller, qsizetype end);
    void drop(Caller* caller, bool tellGone = true);
    void sweep();
    void shed();
    void checkSocket();
    static void sendLine(int fd, const QByteArray& line);

    QString folder_;
    Handler handler_;
    Gone gone_;
    Say say_;
    int listenFd_ = -1;
    int spareFd_ = -1;
    dev_t socketDev_ = 0;
    ino_t socketIno_ = 0;
    QSocketNotifier* listener_ = nullptr;
    QTimer sweep_;
    QTimer check_;
    bool toldRelisten_ = false;
    std::list<std::unique_ptr<Caller>> callers_;
    size_t sending_ = 0;
    qsizetype held_ = 0;
    // Request identifier to the connection that waits for its answer.
    std::map<QString, Caller*> waiting_;
    quint64 serial_ = 0;
    int queued_ = 0;
    // Told the queued deliveries that the server has gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
