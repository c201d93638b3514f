/*
 * Pairs a bookmark's decoded text with its raw bytes for display, sorting and lookup.
 */
#include "ui/bookmark_item.h"

namespace cartscope::ui {

BookmarkItem::BookmarkItem(const QByteArray& label)
    : QListWidgetItem(QString::fromUtf8(label), nullptr, QListWidgetItem::UserType)
{
    setData(Qt::UserRole, label);
}

QByteArray BookmarkItem::label() const
{
    return data(Qt::UserRole).toByteArray();
}

bool BookmarkItem::operator<(const QListWidgetItem& other) const
{
    const int byText = text().compare(other.text(), Qt::CaseInsensitive);
    if (byText != 0)
        return byText < 0;
    // "Abc" and "abc" tie on the text; their bytes put "Abc" first.
    return label() < other.data(Qt::UserRole).toByteArray();
}

}  // namespace cartscope::ui
