// Apart from the benchmark, whose headers declare a namespace called "main".
namespace ovra {
void MeasureTradeReads();
}

int main() { ovra::MeasureTradeReads(); }
