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
class PythonStandIn
{
public:
    PythonStandIn() = default;
    ~PythonStandIn();
    PythonStandIn(const PythonStandIn&) = delete;
    PythonStandIn& operator=(const PythonStandIn&) = delete;

    // Runs tools/<script> with arguments and "--ready <file>", and waits up
    // to ten seconds for its port. problem() tells when it did not start.
    void start(const QString& script, const QStringList& arguments);

    // Empty when it runs, else why not.
    const QString& problem() const { return m_problem; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // A file in the stand-in's own temporary folder.
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QString m_problem = QStringLiteral("not started");
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
};
