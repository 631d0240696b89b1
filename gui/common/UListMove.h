// Moving rows of a report list (QTreeWidget used as a list view) and of a
// list box (QListWidget) one place up or down; the moved row is selected.
#pragma once

class QListWidget;
class QTreeWidget;

// Nothing unless 0 < i < row count.
void MoveListViewItemUp(QTreeWidget *view, int i);
// Nothing when i < 0, when i is the last row or when the selected row is the last.
void MoveListViewItemDown(QTreeWidget *view, int i);
// Nothing unless 0 < i < line count.
void MoveListBoxItemUp(QListWidget *box, int i);
// Nothing when i < 0 or i >= count - 1.
void MoveListBoxItemDown(QListWidget *box, int i);
