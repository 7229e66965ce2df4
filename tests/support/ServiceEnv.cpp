/*
 * Reads KEY=value files from the folder named by an environment variable into a hash.
 */
#include "ServiceEnv.h"

#include <QFile>

QString testStateFolder()
{
    return qEnvironmentVariable("TESSARIN_TEST_STATE");
}

QHash<QString, QString> readServiceEnv(const QString& service)
{
    QHash<QString, QString> values;
    QFile file(testStateFolder() + QLatin1Char('/') + service + QLatin1String(".env"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no "=" or an empty key. Only the first "=" splits, so "A=b=c" gives A
        // the value "b=c"; a repeated key keeps its last value.
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}
