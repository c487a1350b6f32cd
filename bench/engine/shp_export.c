/* The peer of `tallydb export`: the same CSV written with shapelib's DBFReadStringAttribute
 * loop (live records, every field, RFC 4180 quoting, buffered stdout). */
#include <shapefil.h>
#include <stdio.h>
#include <string.h>

/* Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
   inside: Bank "West", Lyon becomes "Bank ""West"", Lyon". An empty string writes nothing. */
static void put_field(const char* s) {
    if (strpbrk(s, ",\"\r\n") == NULL) {
        fputs(s, stdout);
        return;
    }
    putchar('"');
    for (; *s; ++s) {
        if (*s == '"')
            putchar('"');
        putchar(*s);
    }
    putchar('"');
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: shp_export FILE.dbf\n");
        return 2;
    }
    DBFHandle h = DBFOpen(argv[1], "rb");
    if (h == NULL) {
        fprintf(stderr, "shp_export: cannot open %s\n", argv[1]);
        return 1;
    }
    /* Static, because stdout still uses the buffer when it is flushed at exit, after main has
       returned. setvbuf has to come before the first output. */
    static char out[1 << 20];
    setvbuf(stdout, out, _IOFBF, sizeof out);
    const int fields = DBFGetFieldCount(h);
    const int records = DBFGetRecordCount(h);
    char name[12];
    for (int f = 0; f < fields; ++f) {
        DBFGetFieldInfo(h, f, name, NULL, NULL);
        if (f)
            putchar(',');
        put_field(name);
    }
    fputs("\r\n", stdout);
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(h, r))
            continue;
        for (int f = 0; f < fields; ++f) {
            if (f)
                putchar(',');
            /* shapelib may reuse the returned buffer on the next read, so the text is written out
               at once. */
            put_field(DBFReadStringAttribute(h, r, f));
        }
        fputs("\r\n", stdout);
    }
    DBFClose(h);
    return 0;
}
