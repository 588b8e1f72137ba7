# Prints every cell of every sheet of an xlsx workbook as a reader of its
# own (openpyxl) finds it: one line a row, its cells parted by tabs, each
# as its type and value, "number:4711", "text:Wang", "datetime:2026-12-01
# 09:00:00", "empty:".
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1])
for sheet in book:
    print("sheet:" + sheet.title)
    for row in sheet.iter_rows():
        cells = []
        for cell in row:
            value = cell.value
            if value is None:
                cells.append("empty:")
            elif cell.data_type == "f":
                cells.append("formula:" + str(value))
            elif cell.is_date:
                cells.append("datetime:" + value.strftime("%Y-%m-%d %H:%M:%S"))
            elif isinstance(value, (int, float)):
                cells.append("number:" + ("%d" % value if value == int(value) else repr(value)))
            else:
                cells.append("text:" + value)
        print("\t".join(cells))
