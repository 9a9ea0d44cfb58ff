// An AppImage copy updating itself from a 150 MB download served on this machine: the
// time and the growth of the peak memory while the download is streamed, hashed, checked
// and swapped in.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <sodium.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "OffscreenMain.h"

#include "../tests/app/ModelFakes.h"
#include "features/Updates.h"

namespace {

// Makes the parent folders first, because QFile::open does not create them. WriteOnly truncates an
// existing file, and the data is flushed and closed when `f` goes out of scope, so a reader
// started afterwards sees it whole.
void write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

void BM_InstallLargeUpdate(benchmark::State& state) {
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return state.SkipWithError("no libsodium");
    QTemporaryDir site, home;
    const QString version = QStringLiteral("99.0.0");
    const QString name = QStringLiteral("Brisel-%1-%2.AppImage").arg(version, Updater::architecture());
    const qint64 size = 150 << 20;
    // Written and hashed in pieces, so that making it costs us no memory either.
    crypto_generichash_state hashing;
    // No key and a 64-byte result: the digest that a minisign signature of the prehashed kind
    // signs in place of the file. The length has to be the same again in the final call.
    crypto_generichash_init(&hashing, nullptr, 0, 64);
    {
        QFile f(site.filePath("dl/" + name));
        QDir().mkpath(site.filePath("dl"));
        f.open(QIODevice::WriteOnly);
        QByteArray piece = "#!/bin/sh\nexit 0\n";
        // The first piece starts with a script that exits at once, so a shell running the file
        // never reaches the filler after it.
        piece.resize(1 << 20, 'x');
        for (qint64 at = 0; at < size; at += piece.size()) {
            f.write(piece);
            crypto_generichash_update(&hashing, reinterpret_cast<const unsigned char*>(piece.constData()),
                                      size_t(piece.size()));
            // Changes the filler for the next piece: after `at` = 0 it is 'a', after 1048576
            // (remainder 22) it is 'w'.
            piece.fill(char('a' + at % 26));
        }
    }
    unsigned char hash[64], pk[32], sk[64], sig[64], global[64];
    crypto_generichash_final(&hashing, hash, 64);
    crypto_sign_keypair(pk, sk);
    // The same eight bytes go into the signature and the public key, since minisign pairs the two
    // by this id.
    const QByteArray id(8, '\x07');
    crypto_sign_detached(sig, nullptr, hash, 64, sk);
    const QByteArray comment = "timestamp:1\tfile:" + name.toUtf8() + "\thashed";
    // The second signature covers the first one plus the trusted comment, so the comment written
    // to the file must match these bytes exactly.
    const QByteArray signedComment = QByteArray(reinterpret_cast<char*>(sig), 64) + comment;
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(signedComment.constData()),
                         size_t(signedComment.size()), sk);
    write(site.filePath("dl/" + name + ".minisig"),
          "untrusted comment: x\n" + ("ED" + id + QByteArray(reinterpret_cast<char*>(sig), 64)).toBase64() +
              "\ntrusted comment: " + comment + "\n" +
              QByteArray(reinterpret_cast<char*>(global), 64).toBase64() + "\n");

    QProcess server;
    server.setWorkingDirectory(site.path());
    // Port 0 lets the system pick a free port, which is then read back from the server's first
    // line.
    server.start("python3", {"-m", "http.server", "--bind", "127.0.0.1", "0"});
    if (!server.waitForStarted() || !QTest::qWaitFor([&] { return server.canReadLine(); }, 20000))
        return state.SkipWithError("no local web server (python3)");
    // "Serving HTTP on 127.0.0.1 port N (...)".
    const QString base =
        QStringLiteral("http://127.0.0.1:%1")
            .arg(QString::fromUtf8(server.readLine()).section(QStringLiteral("port "), 1).section(' ', 0, 0));
    // Written only now because the download addresses contain the port. The path has to agree with
    // the repository name given to setUpdateRepo.
    write(site.filePath("repos/me/app/releases/latest"),
          QStringLiteral(R"({"tag_name":"v%1","assets":[{"name":"%2","browser_download_url":"%3/dl/%2"},)"
                         R"({"name":"%2.minisig","browser_download_url":"%3/dl/%2.minisig"}]})")
              .arg(version, name, base)
              .toUtf8());

    ModelRig rig;
    auto m = rig.make(App::Options{.updates = true});
    rig.store.setText(Updates::hostKey, base);
    rig.store.setText(
        Updates::publicKeyKey,
        QString::fromLatin1(("Ed" + id + QByteArray(reinterpret_cast<char*>(pk), 32)).toBase64()));
    m->setUpdateRepo(QStringLiteral("me/app"));
    Updates& updates = *m.app().updates();
    const QString program = home.filePath("Brisel.AppImage");
    // An empty quit handler keeps the update from ending the benchmark's own process.
    updates.setQuit([] {});
    QProcess sleeper;
    for (auto _ : state) {
        write(program, "#!/bin/sh\necho old\n");
        updates.setWhere({Updater::Install::appImage, program});
        QCoro::waitFor(updates.check(true));
        if (!m.live().update()) return state.SkipWithError("the local feed gave no update");
        // The relauncher waits for this one instead of the bench.
        sleeper.start("sleep", {"0.2"});
        // The process id is valid only once the process has started.
        sleeper.waitForStarted();
        updates.setRelaunchWaitsFor(sleeper.processId());
        // Taken after the check, so that only the install counts. Peak memory does not fall again,
        // so growth shows only above what the setup had already reached.
        const long before = BenchSupport::peakKB();
        QCoro::waitFor(updates.install());
        state.counters["peakGrowthMB"] = double(BenchSupport::peakKB() - before) / 1024.0;
        // The size tells whether the swap happened: the old script has 19 bytes, the download
        // 157286400.
        if (QFileInfo(program).size() != size)
            state.SkipWithError(qPrintable(m.live().updateMessage().value_or("?")));
    }
    state.counters["downloadMB"] = double(size) / (1 << 20);
    sleeper.waitForFinished();
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_InstallLargeUpdate)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return offscreenBenchmarkMain(argc, argv);
}
