// Report lists whose headings fit.
#pragma once

class QWidget;

// Widens every column of the window's report lists that is narrower than
// its heading's text to that text's width (hidden and zero-width columns
// stay as they are, and so does a last column that takes the rest). The lists keep their given widths wherever those
// suffice; a heading set in a larger face or at a larger text size than
// the widths were chosen for is no longer cut.
void FitColumnsToHeadings(QWidget *window);
