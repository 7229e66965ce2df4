// Plays one side of the hand-over between two starts of the program, for
// tst_startup. Roles:
//   listen <record file> <probe answer>  a running instance: holds the lock,
//       records every request as "code|path" and prints "ready"
//   handover <path>    a second start's search: prints "<handed over 0/1> <ms>"
//   entry [path]       the whole program entry with scripted prompts: prints
//       "window shown" and shell path "<path>" when a main window appeared,
//       then every message shown
//   rawsend <socket> <hex bytes>   prints the reply in hex or "no reply"
#include "InstanceLock.h"
#include "ProgramEntry.h"
#include "Prompts.h"
#include "mainwindow/MainWindow.h"
#include "start/InstanceChannel.h"
#include "widgets/TessarinApplication.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QShowEvent>
#include <cstdio>

namespace {

void print(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int listen(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString record = application.arguments().value(2);
    const qint32 probeAnswer = application.arguments().value(3).toInt();
    InstanceLock lock;
    InstanceServer server([&](quint32 code, const QString& path) {
        QFile file(record);
        if (file.open(QIODevice::Append))
            file.write(QStringLiteral("%1|%2\n").arg(code).arg(path).toUtf8());
        return code == InstanceChannel::CodeProbe ? probeAnswer : 1;
    });
    if (!server.listen(InstanceLock::runtimeFolder()))
        return 1;
    print(QStringLiteral("ready"));
    return application.exec();
}

int handover(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QElapsedTimer clock;
    clock.start();
    const bool handedOver =
        InstanceChannel::handOverToRunningInstance(application.arguments().value(2));
    print(QStringLiteral("%1 %2").arg(int(handedOver)).arg(clock.elapsed()));
    return 0;
}

class ShowWatcher : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (const auto* form = qobject_cast<MainWindow*>(watched)) {
            print(QStringLiteral("window shown"));
            print(QStringLiteral("shell path \"%1\"").arg(form->shellPath()));
        }
        return false;
    }
};

int entry(int argc, char** argv)
{
    // The program sees its own arguments: drop the role.
    std::vector<char*> arguments(argv, argv + argc);
    arguments.erase(arguments.begin() + 1);
    int count = int(arguments.size());
    TessarinApplication application(count, arguments.data());
    ScriptedPrompts prompts;
    PromptsGuard installed(prompts);
    ShowWatcher watcher;
    application.installEventFilter(&watcher);
    const int code = runProgram(application);
    for (const QString& message : prompts.messages)
        print(QStringLiteral("message: ") + message);
    return code;
}

int rawsend(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLocalSocket socket;
    socket.connectToServer(application.arguments().value(2));
    if (!socket.waitForConnected(2000)) {
        print(QStringLiteral("no connection"));
        return 0;
    }
    socket.write(QByteArray::fromHex(application.arguments().value(3).toLatin1()));
    socket.waitForBytesWritten(2000);
    QByteArray reply;
    while (reply.size() < 4 && socket.waitForReadyRead(2000))
        reply += socket.readAll();
    print(reply.isEmpty() ? QStringLiteral("no reply") : QString::fromLatin1(reply.toHex()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QByteArray role = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (role == "listen")
        return listen(argc, argv);
    if (role == "handover")
        return handover(argc, argv);
    if (role == "entry")
        return entry(argc, argv);
    if (role == "rawsend")
        return rawsend(argc, argv);
    return 2;
}
