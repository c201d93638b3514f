#pragma once

#include <QByteArray>
#include <QListWidgetItem>

namespace cartscope::ui {

// A bookmark in the main window's list. The label is bytes, not necessarily
// UTF-8: the item shows it decoded as UTF-8 and keeps the exact bytes under
// Qt::UserRole, so that choosing it finds the same bookmark again.
class BookmarkItem : public QListWidgetItem {
public:
    explicit BookmarkItem(const QByteArray& label);

    QByteArray label() const;

    // The list's order: case-insensitive, then by the label's bytes.
    bool operator<(const QListWidgetItem& other) const override;
};

}  // namespace cartscope::ui
