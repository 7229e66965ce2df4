#pragma once

#include <QString>
#include <QVariant>

// The text that tells this computer from others: a question base that
// remembers its login keeps it in its header, and the login is filled in only
// where the text is the same. It is "%s&%s" of the board's text and the
// processors' text, each the texts of a fixed list of properties run
// together.
//
// Linux reads the board from /sys/class/dmi/id and the processors from
// /proc/cpuinfo, one entry per physical processor; only fields that every
// user may read, so that the text is the same for every user of the
// computer (the board's serial number is readable by root alone and is left
// out). Windows asks WMI (Win32_BaseBoard, Win32_Processor). A missing or
// unreadable field gives an empty text.
class HardwareId
{
public:
    // rootFolder stands for "/" (tests give a folder of fixture files).
    explicit HardwareId(const QString& rootFolder = QStringLiteral("/"));

    QString motherBoardInfo() const;
    QString processorInfo() const;
    // "%s&%s" of both, cut short so that it always fits the header of a
    // question base.
    QString machineText() const;

    // The most UTF-16 code units of a machine text: written with the longest
    // string encoding (5 bytes before two per unit), it ends before byte
    // 4096 of the header that holds it from byte 154.
    static constexpr int MaxMachineTextUnits = (4096 - 154 - 5) / 2;

private:
    QString m_root;
};

// How a WMI property's value becomes text: null gives nothing, an array its
// elements' texts in brackets separated by "|", integers and floats decimal
// (never with the locale's separator), Booleans "True"/"False", a byte the
// character with its code, strings as they are, anything else nothing.
QString wmiValueText(const QVariant& value);
