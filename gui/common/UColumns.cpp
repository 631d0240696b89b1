#include "UColumns.h"

#include <QHeaderView>
#include <QStyle>
#include <QWidget>

namespace {

// The width a heading's text needs in its column.
int HeadingWidth(const QHeaderView *header, int section) {
  const QString text = header->model()
                           ? header->model()->headerData(section, header->orientation()).toString()
                           : QString();
  // The style's margin on both sides of the text.
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  return header->fontMetrics().horizontalAdvance(text) + 2 * margin;
}

} // namespace

void FitColumnsToHeadings(QWidget *window) {
  for (QHeaderView *header : window->findChildren<QHeaderView *>()) {
    if (header->orientation() != Qt::Horizontal || header->isHidden() || !header->model())
      continue;
    const int last = header->count() - 1;
    for (int i = 0; i < header->count(); ++i) {
      if (header->isSectionHidden(i) || header->sectionSize(i) == 0) continue;
      // A last column that takes the rest of the list's width keeps doing so.
      if (i == last && header->stretchLastSection()) continue;
      const int need = HeadingWidth(header, i);
      if (header->sectionSize(i) < need) header->resizeSection(i, need);
    }
  }
}
