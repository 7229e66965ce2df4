/*
 * Describes the machine in one text made of its board and processor details, joined by "&" and cut
 * to a maximum length. On Windows the details come from WMI, whose values pass through
 * variantValue and then wmiValueText; elsewhere they are read from system files below the root
 * folder. A file or query that cannot be read adds no text, so the result can shrink to "&".
 * Pieces are run together in a fixed order, so changing that order changes the text.
 */
#include "HardwareId.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>

#ifdef Q_OS_WIN
#include <comdef.h>
#include <wbemidl.h>
#endif

namespace {

#ifndef Q_OS_WIN

// The whole file, or nothing when it cannot be read.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The board's manufacturer, product and model; its serial number only root
// may read.
constexpr const char* BoardFields[] = {"board_vendor", "board_name", "board_version"};

// The "name : value" fields of each processor entry of /proc/cpuinfo.
using CpuEntry = QList<std::pair<QString, QString>>;

QList<CpuEntry> cpuEntries(const QString& text)
{
    QList<CpuEntry> entries;
    CpuEntry entry;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // A blank line, or one without a colon, ends the entry. Several in a row store nothing
        // extra, because an empty entry is not kept.
        if (line.trimmed().isEmpty() || colon < 0) {
            if (!entry.isEmpty())
                entries << entry;
            entry.clear();
            continue;
        }
        // Only the first colon separates, so a value may hold more of them: "cpu family : 6" gives
        // "cpu family" and "6".
        entry.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    // Keeps the last entry when the text does not end with a blank line.
    if (!entry.isEmpty())
        entries << entry;
    return entries;
}

// Gives the first match; an absent field and an empty one look the same to the caller.
QString field(const CpuEntry& entry, const char* name)
{
    for (const auto& [key, value] : entry)
        if (key == QLatin1String(name))
            return value;
    return {};
}

// Description, manufacturer and name of one processor; its identifiers are
// not among the fields the system shows.
QString processorText(const CpuEntry& entry)
{
    const QString family = field(entry, "cpu family");
    QString description;
    // Family 6, model 158 and stepping 10 give "Family 6 Model 158 Stepping 10". Without a family
    // the whole phrase is left out, and the vendor and model name stand alone.
    if (!family.isEmpty())
        description = QStringLiteral("Family %1 Model %2 Stepping %3")
                          .arg(family, field(entry, "model"), field(entry, "stepping"));
    return description + field(entry, "vendor_id") + field(entry, "model name");
}

#endif

} // namespace

HardwareId::HardwareId(const QString& rootFolder) : m_root(rootFolder) {}

QString HardwareId::machineText() const
{
    QString text = QStringLiteral("%1&%2").arg(motherBoardInfo(), processorInfo());
    if (text.size() > MaxMachineTextUnits) {
        text.truncate(MaxMachineTextUnits);
        // The length counts UTF-16 units, so the cut can split a surrogate pair. The lone first
        // half is then dropped, leaving the text one unit shorter.
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// The stored type decides the form, and lists call this again for each element: 1 and true give
// "[1|True]", a null element leaves its place empty, and an empty list gives "[]".
QString wmiValueText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList texts;
        for (const QVariant& element : value.toList())
            texts << wmiValueText(element);
        return u'[' + texts.join(u'|') + u']';
    }
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Float:
    case QMetaType::Double:
        // Fifteen significant digits hide binary rounding: 0.1 stays "0.1" and 2.0 becomes "2".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::UChar:
        // A byte is taken as a character code, not as a number: 65 gives "A".
        return QString(QChar(value.value<uchar>()));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QMetaType::QString:
        return value.toString();
    default:
        return {};
    }
}

#ifndef Q_OS_WIN

QString HardwareId::motherBoardInfo() const
{
    QString text;
    // Each file's text is trimmed of its line end and joined to the next without a separator.
    for (const char* name : BoardFields)
        text +=
            readText(m_root + QStringLiteral("/sys/class/dmi/id/") + QLatin1String(name)).trimmed();
    return text;
}

QString HardwareId::processorInfo() const
{
    QString text;
    QStringList physicalIds;
    const QList<CpuEntry> entries = cpuEntries(readText(m_root + QStringLiteral("/proc/cpuinfo")));
    for (const CpuEntry& entry : entries) {
        // Every logical processor has an entry: one per physical id counts.
        const QString physicalId = field(entry, "physical id");
        // Two processors with eight logical ones each have 16 entries but add two texts. Entries
        // without the field share the empty id, so only the first of them counts.
        if (physicalIds.contains(physicalId))
            continue;
        physicalIds << physicalId;
        text += processorText(entry);
    }
    return text;
}

#else

namespace {

// Declared early because arrayValue and variantValue call each other.
QVariant variantValue(const VARIANT& value);

QVariant arrayValue(const VARIANT& value)
{
    QVariantList elements;
    SAFEARRAY* array = value.parray;
    // These starting bounds describe an empty range. Only the first dimension is read.
    LONG lower = 0, upper = -1;
    if (!array || SafeArrayGetLBound(array, 1, &lower) != S_OK ||
        SafeArrayGetUBound(array, 1, &upper) != S_OK)
        return elements;
    const VARTYPE type = VARTYPE(value.vt & VT_TYPEMASK);
    for (LONG i = lower; i <= upper; ++i) {
        VARIANT element;
        VariantInit(&element);
        // For an array of VARIANTs the call fills a whole VARIANT. For other types it writes the
        // bare value, so the type is set by hand and the address of the union is passed.
        if (type == VT_VARIANT) {
            SafeArrayGetElement(array, &i, &element);
        } else {
            element.vt = type;
            SafeArrayGetElement(array, &i, &element.byref);
        }
        elements << variantValue(element);
        // SafeArrayGetElement hands out copies, strings included, so each element must be freed
        // after its conversion.
        VariantClear(&element);
    }
    return elements;
}

QVariant variantValue(const VARIANT& value)
{
    // VT_ARRAY is a flag combined with the element type, so it must be tested before the switch,
    // which compares whole values.
    if (value.vt & VT_ARRAY)
        return arrayValue(value);
    switch (value.vt) {
    case VT_I2:
        return int(value.iVal);
    case VT_I4:
        return int(value.lVal);
    case VT_R4:
        return double(value.fltVal);
    case VT_R8:
        return value.dblVal;
    case VT_CY:
        // A currency value is an integer scaled by 10,000: 12345 stands for 1.2345.
        return double(value.cyVal.int64) / 10000.0;
    case VT_BOOL:
        return value.boolVal != VARIANT_FALSE;
    case VT_UI1:
        return QVariant::fromValue(uchar(value.bVal));
    case VT_BSTR:
        // SysStringLen gives 0 for a null BSTR, which therefore becomes an empty text.
        return QString::fromWCharArray(value.bstrVal, int(SysStringLen(value.bstrVal)));
    default:
        return {};
    }
}

// Runs one WQL query and runs the texts of the properties of every object
// together. Failures of WMI give the text read so far.
QString wmiQuery(const wchar_t* query, std::initializer_list<const wchar_t*> properties)
{
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    QString text;
    IWbemLocator* locator = nullptr;
    IWbemServices* services = nullptr;
    IEnumWbemClassObject* objects = nullptr;
    // Each step needs the pointer made by an earlier one. The chain stops at the first failure,
    // and the pointers not reached stay null for the releases below.
    if (SUCCEEDED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IWbemLocator, reinterpret_cast<void**>(&locator))) &&
        SUCCEEDED(locator->ConnectServer(_bstr_t(L"root\\cimv2"), nullptr, nullptr, nullptr, 0,
                                         nullptr, nullptr, &services)) &&
        SUCCEEDED(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                                    RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                    EOAC_NONE)) &&
        SUCCEEDED(services->ExecQuery(_bstr_t(L"WQL"), _bstr_t(query),
                                      WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY,
                                      nullptr, &objects))) {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        // The query returns before its results are ready, so Next waits for each object.
        while (objects->Next(WBEM_INFINITE, 1, &object, &returned) == S_OK && returned == 1) {
            for (const wchar_t* property : properties) {
                VARIANT value;
                VariantInit(&value);
                if (SUCCEEDED(object->Get(property, 0, &value, nullptr, nullptr)))
                    text += wmiValueText(variantValue(value));
                VariantClear(&value);
            }
            object->Release();
        }
    }
    // The interfaces must be released before CoUninitialize closes COM for this thread.
    if (objects)
        objects->Release();
    if (services)
        services->Release();
    if (locator)
        locator->Release();
    // Only a successful initialisation is balanced. When the thread already uses another COM mode,
    // the call fails and must not be undone here.
    if (SUCCEEDED(initialised))
        CoUninitialize();
    return text;
}

} // namespace

QString HardwareId::motherBoardInfo() const
{
    return wmiQuery(L"SELECT * FROM Win32_BaseBoard",
                    {L"SerialNumber", L"Manufacturer", L"Product", L"Model"});
}

QString HardwareId::processorInfo() const
{
    // This list sets the order of the pieces; a property that cannot be read is skipped.
    return wmiQuery(L"SELECT * FROM Win32_Processor",
                    {L"Description", L"Manufacturer", L"Name", L"ProcessorId", L"UniqueId"});
}

#endif
