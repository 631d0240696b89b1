/*
 * Moves a row by taking it out and inserting it at its neighbour's index, then selecting it; a
 * move down is done as the next row moving up.
 */
#include "UListMove.h"

#include <QListWidget>
#include <QTreeWidget>

void MoveListViewItemUp(QTreeWidget *view, int i) {
  if (!view || i <= 0 || i >= view->topLevelItemCount()) return;
  QTreeWidgetItem *item = view->takeTopLevelItem(i);
  view->insertTopLevelItem(i - 1, item);
  view->setCurrentItem(item);
}

void MoveListViewItemDown(QTreeWidget *view, int i) {
  if (!view || i < 0 || i + 1 >= view->topLevelItemCount()) return;
  QTreeWidgetItem *selected = view->currentItem();
  if (selected && view->indexOfTopLevelItem(selected) == view->topLevelItemCount() - 1) return;
  // Row i+1 moving up puts row i at i+1: with i = 2 of 5 rows, row 3 goes to 2 and the old row 2,
  // now at 3, is selected.
  MoveListViewItemUp(view, i + 1);
  view->setCurrentItem(view->topLevelItem(i + 1));
}

void MoveListBoxItemUp(QListWidget *box, int i) {
  if (!box || i <= 0 || i >= box->count()) return;
  QListWidgetItem *item = box->takeItem(i);
  box->insertItem(i - 1, item);
  box->setCurrentRow(i - 1);
}

void MoveListBoxItemDown(QListWidget *box, int i) {
  if (!box || i < 0 || i >= box->count() - 1) return;
  QListWidgetItem *item = box->takeItem(i);
  box->insertItem(i + 1, item);
  box->setCurrentRow(i + 1);
}
