// Reads partition folders as DuckDB reads a partitioned table:
//   node duckdb_read.cjs FOLDER ORDER_COLUMN
// prints the column names, then each row, one JSON array a line (NULL as null), ordered by
// ORDER_COLUMN. Every field is read as text, so that the values come back exactly.
const { DuckDBInstance } = require('@duckdb/node-api');

(async () => {
  const [folder, order] = process.argv.slice(2);
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  const quoted = folder.replaceAll("'", "''");
  const reader = await connection.runAndReadAll(
    `SELECT * FROM read_csv('${quoted}/**/*.csv', hive_partitioning = true, header = true, ` +
    `all_varchar = true) ORDER BY "${order}"`);
  console.log(JSON.stringify(reader.columnNames()));
  for (const row of reader.getRows()) console.log(JSON.stringify(row));
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
