#pragma once

#include <QHash>
#include <QString>

// The settings of an outside service that a CTest fixture started: the
// KEY=value lines of <TESSARIN_TEST_STATE>/<service>.env. Empty when the
// fixture did not run.
QHash<QString, QString> readServiceEnv(const QString& service);

// The folder where fixtures keep their state.
QString testStateFolder();
