// One lock per silviculture job, so that two saves of features of one job (the map and a details
// page at once) run their job rules one after the other: otherwise both could draw a job number,
// give two measures one running number, or write a sibling's value back over the other save.
//
// A job is known by a text key, its parent's global id. Locks of different jobs never wait for each
// other. An entry lives only while a holder or a waiter has it, so the map stays as small as the
// number of saves under way. Threads may share a JobLocks; a holder must not lock a second job.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ovra::planner {

class JobLocks {
 public:
  class Held {
   public:
    Held() = default;  // Holds nothing.
    Held(Held&&) noexcept = default;
    Held& operator=(Held&&) = delete;
    ~Held();

   private:
    friend class JobLocks;
    struct Entry;
    Held(JobLocks* owner, std::string key, std::shared_ptr<Entry> entry);

    JobLocks* owner_ = nullptr;
    std::string key_;
    std::shared_ptr<Entry> entry_;
  };

  // Waits until no other holder has the job. An empty key is no job, and holds nothing.
  [[nodiscard]] Held Lock(std::string_view job);

  // The jobs that are held or waited for now.
  size_t Size() const;

 private:
  void release(const std::string& key);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Held::Entry>, std::less<>> entries_;
};

}  // namespace ovra::planner
