/*
 * Keeps the updater's texts in constant tables, one row for a text and one column for a language,
 * and looks them up by index. The row constants in the header are positions in these tables, so
 * reordering rows means changing both.
 */
#include "UpdaterTexts.h"

#include <array>

namespace {

using Row = std::array<const char*, 4>;

constexpr std::array<Row, 3> UpdaterTextTable = {{
    {"Updater {Tessarin}", "Yeniləyici {Tessarin}", "Обновление {Tessarin}",
     "Güncelleme {Tessarin}"},
    {"Downloading...", "Endirilir...", "Загрузка...", "İndiriliyor..."},
    {"Abort", "İmtina", "Прервать", "İptal et"},
}};

// Rows are numbered separately from the window texts: row 0 here is LatestVersionInstalled, there
// it is Caption.
constexpr std::array<Row, 2> UpdaterMessageTable = {{
    {"You have the latest version of the program installed!",
     "Proqramın ən son versiyası quraşdırılıb!", "У вас установлена последняя версия программы!",
     "Programın en son sürümü yüklü!"},
    {"Close all open {Tessarin} programs to update!",
     "Yeniləmək üçün bütün açıq {Tessarin} proqramlarını bağlayın!",
     "Закройте все открытые программы {Tessarin} для обновления!",
     "Güncellemek için tüm açık {Tessarin} programlarını kapatın!"},
}};

template <std::size_t N> QString lookUp(const std::array<Row, N>& table, int row, int language)
{
    // An unknown row gives an empty string, while an unknown language falls back to column 0: row
    // 1 of the window texts in language 7 is "Downloading...".
    if (row < 0 || std::size_t(row) >= N)
        return {};
    const int column = language >= 0 && language < 4 ? language : 0;
    return QString::fromUtf8(table[std::size_t(row)][std::size_t(column)]);
}

} // namespace

namespace UpdaterTexts {

QString text(int row, int language)
{
    return lookUp(UpdaterTextTable, row, language);
}

QString message(int row, int language)
{
    return lookUp(UpdaterMessageTable, row, language);
}

} // namespace UpdaterTexts
