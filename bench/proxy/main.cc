// Apart from the benchmark, whose headers declare a namespace called "main".
namespace ovra {
void MeasureStoredTiles();
}

int main() { ovra::MeasureStoredTiles(); }
