#include "platform/ThreadHandle.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <string>
#include <typeinfo>
#include <vector>

#include "Logging.h"

namespace platform {
namespace {

std::string TypeName(const std::type_info& type) {
  int status = -1;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

// What the exception in flight says of itself: its type, and its what().
std::string DescribeCurrentException() {
  try {
    throw;
  } catch (const std::exception& error) {
    const char* what = error.what();
    return TypeName(typeid(error)) + " (" + (what != nullptr ? what : "") + ")";
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type != nullptr ? TypeName(*type) : std::string("unknown type");
  }
}

// Logging may itself fail (no memory after a bad_alloc): then the line is lost.
void LogUncaught(const char* name, const char* where) {
  try {
    LOG(INFO) << " " << (name != nullptr ? name : "worker") << " thread: uncaught exception"
              << where << ": " << DescribeCurrentException();
  } catch (...) {
  }
}

}  // namespace

bool RunThreadBody(const char* name, const std::function<void()>& body,
                   const ThreadFailure& onFailure) {
  try {
    if (body) body();
    return true;
  } catch (abi::__forced_unwind&) {
    // A cancelled thread must unwind to its end; it is no failure of its work.
    throw;
  } catch (...) {
    LogUncaught(name, "");
  }
  if (onFailure) {
    try {
      onFailure();
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      LogUncaught(name, " in its failure handling");
    }
  }
  return false;
}

ThreadHandle::~ThreadHandle() {
  if (thread_.joinable()) thread_.join();
}

bool ThreadHandle::Start(const char* name, std::function<void()> body, ThreadFailure onFailure) {
  if (thread_.joinable()) return false;
  auto state = std::make_shared<State>();
  try {
    thread_ = std::thread([state, name, body = std::move(body), onFailure = std::move(onFailure)] {
      RunThreadBody(name, body, onFailure);
      std::lock_guard<std::mutex> lock(state->mutex);
      state->done = true;
      state->ended.notify_all();
    });
  } catch (const std::exception&) {
    // No thread (std::system_error) or no memory for its body.
    return false;
  }
  state_ = std::move(state);
  return true;
}

bool ThreadHandle::Wait(uint32_t timeoutMs) {
  if (!thread_.joinable()) return true;
  {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (!state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return state_->done; })) {
      return false;
    }
  }
  thread_.join();
  state_.reset();
  return true;
}

void ThreadHandle::Abandon() {
  if (thread_.joinable()) thread_.detach();
  state_.reset();
}

void KeepForAbandonedThread(std::shared_ptr<void> object) {
  static std::mutex mutex;
  // Never destroyed, and reachable for as long as the process runs.
  static auto* kept = new std::vector<std::shared_ptr<void>>;
  std::lock_guard<std::mutex> lock(mutex);
  kept->push_back(std::move(object));
}

}  // namespace platform
