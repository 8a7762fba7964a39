// Apart from the benchmark, whose headers declare a namespace called "main".
namespace ovra {
void MeasureUploadPasses();
}

int main() { ovra::MeasureUploadPasses(); }
