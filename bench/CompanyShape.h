#pragma once
// The company-shaped databases of the benchmarks: a time-attendance source with one big punch table,
// a few tables of movements, many small registers and the employees' photos as blobs, generated on
// the server from seq_1_to_N with a seed, so that two servers seeded alike hold the same rows.

#include <string>
#include <vector>

namespace bench {

struct ShapeSize {
    long punchRows = 3000000;  // pontos
    int mediumTables = 5;
    long mediumRows = 200000;
    int smallTables = 40;
    long smallRows = 1000;  // each small table holds from half of it to one and a half
    long photos = 2000;
    long photoBytes = 200000;  // each photo within a tenth of it
    long seed = 1;
};

struct ShapeTable {
    std::string name;
    long rows = 0;
    std::string columns;  // the CREATE TABLE body
    std::string select;  // the generating SELECT's expressions, over seq and the seed
};

// Every table of the shape, the biggest first.
std::vector<ShapeTable> shapeTables(const ShapeSize& size);

// The punch table alone, with `rows` rows (the split prototype's big table).
ShapeTable punchTable(long rows, long seed);

std::string quotedName(const std::string& name);

// The statements that create `table` in `database` (engine given) and, with fill, seed it there in
// slices of at most 500,000 rows.
std::vector<std::string> createStatements(const std::string& database, const ShapeTable& table,
                                          const std::string& engine);
std::vector<std::string> fillStatements(const std::string& database, const ShapeTable& table);

}  // namespace bench
