// kavelune/bridge/reply_gate.h: hand-offs to other threads that wait while a key is answered.
// Waking a sleeping thread costs 10-20 us here (a futex call and, for a thread asleep on another
// core, an interrupt to it), and a key that handed its candidate view to the UI thread paid that
// before its reply went out. Through the gate, what is handed over while a key is being answered
// goes right after that key's reply is written; at any other time it goes at once.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace kavelune::bridge {

class ReplyGate {
 public:
  // Runs `task` now, or, while a key is being answered, right after the reply is written. Tasks
  // run in the order they were handed over, from whichever thread: one never overtakes another
  // that waits. A task must not hand over again itself.
  void hand_off(std::function<void()> task);

  // Held by a connection's thread from a key's dispatch until its reply is written (or the
  // connection failed); what was handed over meanwhile runs when it ends. With several keys
  // answered at once, the tasks wait for the last of them.
  class Answering {
   public:
    explicit Answering(ReplyGate* gate);  // may be null: nothing waits then
    Answering(const Answering&) = delete;
    Answering& operator=(const Answering&) = delete;
    ~Answering() { done(); }
    void done();  // the reply is out; a second call does nothing

   private:
    ReplyGate* gate_;
  };

 private:
  std::mutex mutex_;  // also held while tasks run, so that their order holds
  int answering_ = 0;
  std::vector<std::function<void()>> waiting_;
};

}  // namespace kavelune::bridge
