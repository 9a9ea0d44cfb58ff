#pragma once
// Reads a child's standard output and error as they arrive, so that a tool printing without
// end costs a bounded amount of memory: QProcess would otherwise keep every byte until asked.
// Standard error keeps only its last bytes; standard output read whole stops at its bound,
// and the callback given then ends the tool.

#include <QByteArray>
#include <QObject>
#include <QProcess>

#include <functional>
#include <utility>

class ChildOutput : public QObject {
  public:
    static constexpr qsizetype kErrorKept = 64 << 10;

    // `mostOut` < 0: standard output is left to the caller (read as lines), not collected.
    ChildOutput(QProcess* p, qsizetype mostOut, std::function<void()> tooMuch = {})
        : p_(p), mostOut_(mostOut), tooMuch_(std::move(tooMuch)) {
        connect(p, &QProcess::readyReadStandardError, this, [this] { drainError(); });
        if (mostOut_ >= 0) connect(p, &QProcess::readyReadStandardOutput, this, [this] { drainOut(); });
    }

    // Whether standard output passed its bound; what came after it was not kept.
    bool over() const { return over_; }
    // All of standard output, once the process has ended.
    QByteArray out() {
        drainOut();
        return out_;
    }
    // The last kErrorKept bytes of standard error; when some were dropped, from the first
    // whole line on, so that a cut line does not pass for the tool's first words.
    QByteArray error() {
        drainError();
        if (!cut_) return err_;
        const qsizetype feed = err_.indexOf('\n');
        return feed < 0 ? QByteArray() : err_.mid(feed + 1);
    }

  private:
    void drainError() {
        err_ += p_->readAllStandardError();
        if (err_.size() > kErrorKept) {
            err_.remove(0, err_.size() - kErrorKept);
            cut_ = true;
        }
    }
    void drainOut() {
        if (mostOut_ < 0) return;
        const QByteArray more = p_->readAllStandardOutput();
        if (over_) return;
        if (out_.size() + more.size() > mostOut_) {
            over_ = true;
            out_.clear();
            if (tooMuch_) tooMuch_();
            return;
        }
        out_ += more;
    }

    QProcess* p_;
    qsizetype mostOut_;
    std::function<void()> tooMuch_;
    QByteArray out_, err_;
    bool over_ = false, cut_ = false;
};
