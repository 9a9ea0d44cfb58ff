#pragma once
// The application's log: every line on standard error, which a systemd user session keeps
// in the journal, and, with its local time and level, in brisel.log in the state folder
// ($XDG_STATE_HOME/brisel, else ~/.local/state/brisel), mode 0600. Past kRotateAt bytes the
// file becomes brisel.log.1 (one old file is kept) and a new one starts; when it cannot be
// moved aside it starts again from empty. Only a private folder of the user's and a plain
// file with one name are written; a log that cannot be written costs the file only, said
// once on standard error. Debug lines are kept only with BRISEL_LOG=debug. The file is
// written on a thread of its own, so a slow home folder never holds the caller; any thread
// may log.

#include <QByteArray>
#include <QString>
#include <QtMessageHandler>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "base/Log.h"

class FileLog final : public Log {
  public:
    enum class Level { debug, info, warning };
    static constexpr qint64 kRotateAt = 1 << 20;

    // An empty folder writes no file; `err` null writes nothing to standard error.
    FileLog(QString folder, bool debug, std::FILE* err = stderr);
    ~FileLog() override;
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    // $XDG_STATE_HOME/brisel when it is an absolute path, else ~/.local/state/brisel.
    static QString defaultFolder();
    // BRISEL_LOG=debug.
    static bool debugAsked();
    // "2026-03-04T10:00:00.000+01:00 warning text", the line's "Brisel: " taken off and its
    // line breaks made spaces.
    static QByteArray fileLine(const QString& isoTime, Level level, const QString& text);

    void line(const QString& text) override { write(Level::info, text); }
    void warning(const QString& text) override { write(Level::warning, text); }
    void debug(const QString& text) override { write(Level::debug, text); }
    void write(Level level, const QString& text);

    QString path() const { return path_; }
    // From now until this log goes, Qt's messages that are our own lines ("Brisel: ...")
    // come here, so the warnings of parts without a Log reach the file too; the rest keep
    // Qt's way.
    void takeQtMessages();
    // Returns once every line logged so far is in the file.
    void flush();

  private:
    void run();
    void append(const QByteArray& bytes);
    // Opens the folder and the file as the header says; false once the file is given up.
    bool open();
    // Moves the full file aside, or empties it when it cannot be moved.
    bool turnOver();
    // Gives the file up for the rest of the run, with one line on standard error.
    void giveUp(const QString& why);
    void say(const QString& text);

    const QString folder_, path_;
    const bool debug_;
    std::FILE* const err_;
    std::mutex mutex_;
    std::condition_variable wake_, drained_;
    std::deque<QByteArray> queue_;
    bool busy_ = false, stopping_ = false;
    int fd_ = -1;
    int dir_ = -1;
    bool givenUp_ = false, saidInPlace_ = false;
    std::thread writer_;
};
