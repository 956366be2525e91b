/*
 * Collects a batch of primitives together with the memory rows they touch, then renders them in
 * order, either on the calling thread or in horizontal bands shared with a pool of workers.
 * draw_batch chooses between the two from the thread count, the amount of work and whether rows
 * stay apart in memory. The pool publishes a batch under its mutex, hands out bands through an
 * atomic counter and returns once its workers have reported back. The batch must stay unchanged
 * until then, and calls to draw_batch must not overlap, since they share one pool.
 */
#include "raster_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rdp {

void Batch::clear() {
  prims.clear();
  states.clear();
  tmems.clear();
  surfaces.clear();
  rows_independent = true;
  rows = 0;
}

void Batch::touch(uint32_t base, uint32_t stride, int32_t first, int32_t last) {
  for (Surface& s : surfaces)
    if (s.base == base && s.stride == stride) {
      // One entry covers the whole span between its extremes: rows 0 to 10 and then 50 to 60
      // become 0 to 60, so overlaps may report a row that was not touched.
      s.first_row = std::min(s.first_row, first);
      s.last_row = std::max(s.last_row, last);
      return;
    }
  surfaces.push_back({base, stride, first, last});
}

namespace {

// The 64-bit arithmetic keeps base plus row times stride from wrapping; the end is exclusive, one
// row past last_row.
uint64_t surface_begin(const Surface& s) { return uint64_t(s.base) + uint64_t(s.first_row) * s.stride; }
uint64_t surface_end(const Surface& s) { return uint64_t(s.base) + uint64_t(s.last_row + 1) * s.stride; }

// Two different surfaces whose memory overlaps map one address to two rows.
bool surfaces_alias(const Batch& b) {
  for (size_t i = 0; i < b.surfaces.size(); ++i)
    for (size_t j = i + 1; j < b.surfaces.size(); ++j)
      if (surface_begin(b.surfaces[i]) < surface_end(b.surfaces[j]) &&
          surface_begin(b.surfaces[j]) < surface_end(b.surfaces[i]))
        return true;
  return false;
}

void draw_rows(const Batch& b, int32_t y0, int32_t y1) {
  // Primitives run in batch order because later ones may read or cover what earlier ones wrote.
  // y_last is inclusive while y1 is exclusive, hence the different comparisons.
  for (const Primitive& p : b.prims)
    if (p.y_last >= y0 && p.y_first < y1) render_primitive(p, b.states[p.state], b.tmems[p.tmem], y0, y1);
}

// Workers wait for a batch, take bands from a shared counter until none is
// left, and report back; the calling thread takes bands too.
class Pool {
 public:
  ~Pool() { resize(0); }

  void resize(size_t workers) {
    if (workers == threads_.size()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    // No lock is needed here, as the old workers have been joined and the new ones do not exist
    // yet.
    quit_ = false;
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  size_t size() const { return threads_.size(); }

  void run(const Batch& b, int32_t row0, int32_t band_rows, int32_t bands) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch_ = &b;
      row0_ = row0;
      band_rows_ = band_rows;
      bands_ = bands;
      next_.store(0);
      // Counts workers rather than bands: even one that finds no band left must report, so none
      // still reads batch_ when run returns.
      busy_ = int(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
    take_bands();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    batch_ = nullptr;
  }

 private:
  void take_bands() {
    for (;;) {
      // The atomic increment gives a band to exactly one thread; the counter may run past bands_
      // until run resets it.
      const int32_t j = next_.fetch_add(1);
      if (j >= bands_) return;
      const int32_t y0 = row0_ + j * band_rows_;
      draw_rows(*batch_, y0, y0 + band_rows_);
    }
  }

  void work() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
      }
      take_bands();
      std::lock_guard<std::mutex> lock(mutex_);
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool quit_ = false;
  uint64_t generation_ = 0;
  const Batch* batch_ = nullptr;
  int32_t row0_ = 0, band_rows_ = 0, bands_ = 0;
  std::atomic<int32_t> next_{0};
  int busy_ = 0;
};

Pool& pool() {
  static Pool p;
  return p;
}

int g_requested = 0;

int effective_threads() {
  if (g_requested > 0) return g_requested;
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is
  // assumed.
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Below this many scanlines a batch is not worth waking the workers for.
constexpr uint64_t kParallelRows = 64;

}  // namespace

bool Batch::overlaps(uint32_t begin, uint32_t end) const {
  for (const Surface& s : surfaces)
    if (begin < surface_end(s) && surface_begin(s) < end) return true;
  return false;
}

void set_raster_threads(int threads) { g_requested = std::max(0, threads); }
int raster_threads() { return effective_threads(); }

void draw_batch(const Batch& b) {
  if (b.prims.empty()) return;
  int32_t first = INT32_MAX, last = INT32_MIN;
  for (const Primitive& p : b.prims) {
    first = std::min(first, p.y_first);
    last = std::max(last, p.y_last);
  }
  if (first > last) return;
  const int threads = effective_threads();
  if (threads <= 1 || !b.rows_independent || b.rows < kParallelRows || surfaces_alias(b)) {
    draw_rows(b, first, last + 1);
    return;
  }
  Pool& p = pool();
  // The calling thread draws as well, so the pool needs one worker fewer.
  p.resize(size_t(threads - 1));
  // Several bands per thread even out primitives of different sizes.
  const int32_t rows = last - first + 1;
  // With 240 rows and 4 threads a band has 240 / 16 = 15 rows, giving 16 bands; with 10 rows the
  // minimum of 2 applies and gives 5.
  const int32_t band_rows = std::max<int32_t>(2, rows / (threads * 4));
  const int32_t bands = (rows + band_rows - 1) / band_rows;
  p.run(b, first, band_rows, bands);
}

}  // namespace rdp
