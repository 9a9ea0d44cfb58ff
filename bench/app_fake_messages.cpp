// The local Messages server that bench/ask.sh times `brisel --ask` and curl against: the
// same fake the tests use, answering every request with one streamed reply. Prints its
// address, writes the body of the first request to the file named by its argument, and
// stops when its standard input closes (so a runner that starts it with no input ends it).

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

#include <QTimer>

#include <poll.h>

#include "../tests/app/FakeHttpServer.h"
#include "../tests/app/FakeMessages.cpp"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString bodyFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    FakeHttpServer server;
    std::vector<std::string> pieces;
    for (int i = 0; i < 40; ++i)
        pieces.push_back(i == 0 ? "There are" : " two");
    server.respond(FakeMessages::stream(pieces));
    std::printf("%s\n", qPrintable(server.url()));
    std::fflush(stdout);

    bool written = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (written || server.requests.empty() || bodyFile.isEmpty()) return;
        QFile f(bodyFile);
        if (f.open(QIODevice::WriteOnly)) f.write(server.requests.front().body);
        written = true;
    });
    poll.start(10);
    return app.exec();
}
