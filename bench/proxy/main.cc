// Apart from the benchmark, whose headers declare a namespace called "main".
namespace ovra {
void MeasureStoredTiles();
void MeasurePackedFetches();
}  // namespace ovra

int main() {
  ovra::MeasureStoredTiles();
  ovra::MeasurePackedFetches();
}
