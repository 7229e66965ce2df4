#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One of the stand-ins of outside services in tools/, run with
// /usr/bin/python3 (another python3 on the PATH may lack Debian's modules)
// on 127.0.0.1 for one test program, with a temporary folder of its own for
// logs and control files. The script writes the port it listens on to the
// file named by "--ready" once it accepts connections.
class TPythonStandIn
{
public:
    TPythonStandIn() = default;
    ~TPythonStandIn();
    TPythonStandIn(const TPythonStandIn&) = delete;
    TPythonStandIn& operator=(const TPythonStandIn&) = delete;

    // Runs tools/<script> with arguments and "--ready <file>", and waits up
    // to ten seconds for its port. Problem() tells when it did not start.
    void Start(const QString& script, const QStringList& arguments);

    // Empty when it runs, else why not.
    const QString& Problem() const { return fProblem; }
    quint16 Port() const { return fPort; }
    // "http://127.0.0.1:<port>"
    QString BaseUrl() const;
    // A file in the stand-in's own temporary folder.
    QString FilePath(const QString& name) const { return fFolder.filePath(name); }

private:
    QString fProblem = QStringLiteral("not started");
    QTemporaryDir fFolder;
    QProcess fProcess;
    quint16 fPort = 0;
};
