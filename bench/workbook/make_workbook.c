/* Writes ROWS x COLUMNS cells of short text and numbers into an .xlsx for the workbook bench.
   Usage: make_workbook PATH ROWS COLUMNS */
#include <stdio.h>
#include <stdlib.h>
#include <xlsxwriter.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s PATH ROWS COLUMNS\n", argv[0]);
        return 2;
    }
    const long rows = strtol(argv[2], NULL, 10);
    const long columns = strtol(argv[3], NULL, 10);
    /* With constant_memory the library keeps just the current row in memory, so cells must be
       written row by row, as the loops do. */
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL,
                                    .use_zip64 = LXW_FALSE};
    lxw_workbook* book = workbook_new_opt(argv[1], &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
    char text[64];
    for (long r = 0; r < rows; ++r) {
        for (long c = 0; c < columns; ++c) {
            if (c % 2 == 0) {
                snprintf(text, sizeof text, "item %ld-%ld", r + 1, c + 1);
                worksheet_write_string(sheet, (lxw_row_t)r, (lxw_col_t)c, text, NULL);
            } else {
                /* The cast comes before the division, which keeps the fractions: r = 0, c = 1
                   gives 0.25. */
                worksheet_write_number(sheet, (lxw_row_t)r, (lxw_col_t)c, (double)(r * 7 + c) / 4,
                                       NULL);
            }
        }
    }
    /* Closing is what assembles the .xlsx file and frees the book, so its result decides the exit
       status. */
    return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
