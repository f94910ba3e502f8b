#include "qmbd/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "client_conn.h"
#include "file_util.h"
#include "qmbapi.h"
#include "qmbd/qmb229_sim.h"
#include "qmbwire.h"

namespace qmbd {

namespace {

bool toLong(const std::string& s, long* out) {
  try {
    size_t pos = 0;
    *out = std::stol(s, &pos, 0);
    return pos == s.size();
  } catch (...) {
    return false;
  }
}

const char* ADMIN_HELP =
    "commands: help | status | generation N | firmware CRATE TEXT | refuse-open N |\n"
    " fail-recv N short|error [CRATE SLOT] | corrupt-parity N | drop-answers N | fail-eeprom-write N |\n"
    " mute on|off |"
    " drop-connections | probe off | probe CRATE SLOT | source MV | source gs08 | speed FACTOR |\n"
    " preset CRATE SLOT uncalibrated|calibrated|blank | errors CRATE SLOT CHANNEL RANGE REF |\n"
    " gs08 hangup | gs08 noreply N|on|off | flood CRATE SLOT WORDS";

}  // namespace

Server::Server(BenchSpec bench, ServerOptions options)
    : bench_(std::move(bench)), options_(std::move(options)) {
  if (options_.stateDir.empty()) options_.stateDir = defaultStateDir();
  context_ = std::make_shared<SimContext>(options_.stateDir, options_.speed);
  fixedSource_ = std::make_shared<FixedSource>(bench_.sourceMv);
  context_->setInputSource(fixedSource_);
  generation_ = options_.generation >= 0 ? options_.generation : bench_.generation;
}

Server::~Server() { stop(); }

bool Server::start(std::string* error) {
  std::string e;
  if (!makeDirectories(options_.stateDir, &e)) {
    if (error) *error = "state directory: " + e;
    return false;
  }
  {
    std::lock_guard<std::mutex> g(m_);
    crates_.clear();
    for (const auto& desc : bench_.crates) {
      Crate c;
      c.desc = desc;
      c.firmware = desc.firmware;
      for (const auto& m : desc.modules) {
        if (m.model != "QMB229") {
          c.modules[m.slot] = std::make_shared<SilentModule>();
          continue;
        }
        auto sim = std::make_shared<Qmb229Sim>(m, m.slot, context_);
        if (!sim->loadState(&e)) {
          if (error) *error = "state directory: " + e;
          crates_.clear();
          return false;
        }
        c.modules[m.slot] = std::move(sim);
      }
      crates_.push_back(std::move(c));
    }
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    if (error) *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(options_.port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listenFd_, 64) != 0) {
    if (error) *error = "cannot listen on 127.0.0.1:" + std::to_string(options_.port) + ": " + std::strerror(errno);
    ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  socklen_t len = sizeof sa;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
  port_ = ntohs(sa.sin_port);
  running_ = true;
  acceptThread_ = std::thread([this] { acceptLoop(); });
  return true;
}

void Server::stop() {
  if (!running_.exchange(false)) return;
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  std::set<std::shared_ptr<ClientConn>> conns;
  {
    std::lock_guard<std::mutex> g(m_);
    conns.swap(conns_);
  }
  for (auto& c : conns) c->shutdown();
  for (auto& c : conns) c->join();
  conns.clear();
  std::vector<std::thread> floods;
  {
    std::lock_guard<std::mutex> g(m_);
    floods.swap(floodThreads_);
  }
  for (auto& t : floods) t.join();
  std::lock_guard<std::mutex> g(m_);
  for (auto& c : crates_)
    for (auto& kv : c.modules) kv.second->detach();
}

void Server::acceptLoop() {
  while (running_) {
    pollfd p{listenFd_, POLLIN, 0};
    int n = ::poll(&p, 1, 100);
    // Reap finished connections (their threads have ended or are about to).
    std::vector<std::shared_ptr<ClientConn>> done;
    {
      std::lock_guard<std::mutex> g(m_);
      for (auto it = conns_.begin(); it != conns_.end();) {
        if ((*it)->finished()) {
          done.push_back(*it);
          it = conns_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : done) c->join();
    done.clear();
    if (n <= 0) continue;
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int big = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    auto conn = std::make_shared<ClientConn>(this, fd);
    {
      std::lock_guard<std::mutex> g(m_);
      conns_.insert(conn);
    }
    conn->start();
  }
}

int Server::findCrate(const std::string& serial) const {
  std::lock_guard<std::mutex> g(m_);
  for (size_t i = 0; i < crates_.size(); ++i)
    if (crates_[i].desc.serial == serial) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> Server::crateSerials() const {
  std::lock_guard<std::mutex> g(m_);
  std::vector<std::string> out;
  for (const auto& c : crates_) out.push_back(c.desc.serial);
  return out;
}

bool Server::crateInfo(int index, std::vector<uint8_t>* info64, std::vector<uint8_t>* descr280,
                       std::vector<uint8_t>* ids32) const {
  std::lock_guard<std::mutex> g(m_);
  if (index < 0 || index >= static_cast<int>(crates_.size())) return false;
  const Crate& c = crates_[static_cast<size_t>(index)];
  QMBCRATEINFO info{};
  info.crateType = static_cast<uint8_t>(c.desc.typeCode);
  info.slotCount = static_cast<uint8_t>(crateSlotCount(c.desc.typeCode));
  info.firmwareVersion = packFirmware(c.firmware);
  std::strncpy(info.serial, c.desc.serial.c_str(), sizeof info.serial - 1);
  QMBCRATEDESCR d{};
  d.crateType = info.crateType;
  d.slotCount = info.slotCount;
  std::strncpy(d.typeName, crateTypeName(c.desc.typeCode).c_str(), sizeof d.typeName - 1);
  std::strncpy(d.firmware, c.firmware.c_str(), sizeof d.firmware - 1);
  std::strncpy(d.serial, c.desc.serial.c_str(), sizeof d.serial - 1);
  for (const auto& m : c.desc.modules) {
    d.moduleIds[m.slot - 1] = m.moduleId;
    ++d.moduleCount;
  }
  const auto* pi = reinterpret_cast<const uint8_t*>(&info);
  const auto* pd = reinterpret_cast<const uint8_t*>(&d);
  info64->assign(pi, pi + sizeof info);
  descr280->assign(pd, pd + sizeof d);
  const auto* ids = reinterpret_cast<const uint8_t*>(d.moduleIds);
  ids32->assign(ids, ids + sizeof d.moduleIds);
  return true;
}

int Server::claimModule(int crate, int slot, ClientConn* conn, std::shared_ptr<SimModule>* module) {
  std::lock_guard<std::mutex> g(m_);
  if (crate < 0 || crate >= static_cast<int>(crates_.size())) return QMB_E_NO_CRATE;
  auto& mods = crates_[static_cast<size_t>(crate)].modules;
  auto it = mods.find(slot);
  if (it == mods.end()) return QMB_E_NO_MODULE;
  auto key = std::make_pair(crate, slot);
  if (owners_.count(key)) return QMB_E_IN_USE;
  owners_[key] = conn;
  *module = it->second;
  return QMB_OK;
}

void Server::releaseModule(int crate, int slot, ClientConn* conn) {
  std::lock_guard<std::mutex> g(m_);
  auto it = owners_.find(std::make_pair(crate, slot));
  if (it != owners_.end() && it->second == conn) owners_.erase(it);
}

std::shared_ptr<Qmb229Sim> Server::qmb229(const std::string& crateSerial, int slot) const {
  std::lock_guard<std::mutex> g(m_);
  for (const auto& c : crates_) {
    if (c.desc.serial != crateSerial) continue;
    auto it = c.modules.find(slot);
    if (it != c.modules.end()) return std::dynamic_pointer_cast<Qmb229Sim>(it->second);
  }
  return nullptr;
}

std::shared_ptr<Qmb229Sim> Server::probedModule() const {
  std::lock_guard<std::mutex> g(m_);
  if (!probe_) return nullptr;
  const auto& c = crates_[static_cast<size_t>(probe_->first)];
  auto it = c.modules.find(probe_->second);
  return it == c.modules.end() ? nullptr : std::dynamic_pointer_cast<Qmb229Sim>(it->second);
}

std::optional<double> Server::probeVolts() const {
  auto m = probedModule();
  if (!m) return std::nullopt;
  return m->referenceOutputMv(m->currentReference()) / 1000.0;
}

void Server::setGs08SourceFactory(std::function<std::shared_ptr<InputSource>()> factory) {
  std::lock_guard<std::mutex> g(m_);
  gs08Factory_ = std::move(factory);
}

void Server::setGs08Admin(Gs08Admin handler) {
  std::lock_guard<std::mutex> g(m_);
  gs08Admin_ = std::move(handler);
}

std::string Server::admin(const std::string& command, bool* ok, ClientConn* issuer) {
  std::istringstream in(command);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  *ok = false;
  if (w.empty()) return "empty command";
  return fault(w, ok, issuer);
}

std::string Server::fault(const std::vector<std::string>& w, bool* ok, ClientConn* issuer) {
  const std::string& cmd = w[0];
  long n = 0;
  auto moduleOf = [&](size_t at, std::pair<int, int>* key, std::string* err) {
    long slot;
    if (w.size() <= at + 1 || !toLong(w[at + 1], &slot)) {
      *err = "expected CRATE SLOT";
      return false;
    }
    int crate = findCrate(w[at]);
    if (crate < 0) {
      *err = "no crate " + w[at];
      return false;
    }
    *key = {crate, static_cast<int>(slot)};
    return true;
  };

  if (cmd == "help") {
    *ok = true;
    return ADMIN_HELP;
  }
  if (cmd == "status") {
    std::ostringstream out;
    out << "generation " << generation_.load() << "\nport " << port_ << "\nstate " << options_.stateDir
        << "\nspeed " << context_->speed() << "\nmute " << (mute_ ? "on" : "off");
    *ok = true;
    return out.str();
  }
  if (cmd == "generation" && w.size() == 2 && toLong(w[1], &n) && n >= 0 && n <= 255) {
    generation_ = static_cast<int>(n);
    *ok = true;
    return "generation " + w[1];
  }
  if (cmd == "firmware" && w.size() == 3) {
    int crate = findCrate(w[1]);
    if (crate < 0) return "no crate " + w[1];
    if (w[2].size() > 31) return "firmware text too long";
    std::lock_guard<std::mutex> g(m_);
    crates_[static_cast<size_t>(crate)].firmware = w[2];
    *ok = true;
    return "firmware of " + w[1] + " is " + w[2];
  }
  if (cmd == "refuse-open" && w.size() == 2 && toLong(w[1], &n) && n >= 0) {
    refuseOpen_ = static_cast<int>(n);
    *ok = true;
    return "next " + w[1] + " opens answer -10";
  }
  if (cmd == "corrupt-parity" && w.size() == 2 && toLong(w[1], &n) && n >= 0) {
    context_->corruptParity = static_cast<int>(n);
    *ok = true;
    return "next " + w[1] + " module answers get a wrong parity bit";
  }
  if (cmd == "drop-answers" && w.size() == 2 && toLong(w[1], &n) && n >= 0) {
    context_->dropAnswers = static_cast<int>(n);
    *ok = true;
    return "next " + w[1] + " module answers are lost";
  }
  if (cmd == "fail-eeprom-write" && w.size() == 2 && toLong(w[1], &n) && n >= 0) {
    context_->failEepromWrite = static_cast<int>(n);
    *ok = true;
    return "next " + w[1] + " EEPROM writes fail";
  }
  if (cmd == "fail-recv" && (w.size() == 3 || w.size() == 5) && toLong(w[1], &n) && n >= 0 &&
      (w[2] == "short" || w[2] == "error")) {
    std::pair<int, int> key{-1, -1};
    std::string err;
    if (w.size() == 5 && !moduleOf(3, &key, &err)) return err;
    uint16_t op = w[2] == "short" ? qmbwire::PUSH_RECV_SHORT : qmbwire::PUSH_RECV_ERROR;
    std::lock_guard<std::mutex> g(m_);
    int targets = 0;
    for (const auto& kv : owners_) {
      if (key.first >= 0 && kv.first != key) continue;
      for (long i = 0; i < n; ++i) kv.second->pushMarker(op);
      ++targets;
    }
    *ok = true;
    return "marked " + std::to_string(targets) + " module channels";
  }
  if (cmd == "mute" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    mute_ = w[1] == "on";
    *ok = true;
    return "mute " + w[1];
  }
  if (cmd == "drop-connections" && w.size() == 1) {
    std::lock_guard<std::mutex> g(m_);
    int dropped = 0;
    for (auto& c : conns_) {
      if (c.get() == issuer) continue;
      c->shutdown();
      ++dropped;
    }
    *ok = true;
    return "dropped " + std::to_string(dropped) + " connections";
  }
  if (cmd == "probe" && w.size() == 2 && w[1] == "off") {
    std::lock_guard<std::mutex> g(m_);
    probe_.reset();
    *ok = true;
    return "probe off";
  }
  if (cmd == "probe" && w.size() == 3) {
    std::pair<int, int> key;
    std::string err;
    if (!moduleOf(1, &key, &err)) return err;
    if (!qmb229(w[1], key.second)) return "no QMB229 in " + w[1] + " slot " + w[2];
    std::lock_guard<std::mutex> g(m_);
    probe_ = key;
    *ok = true;
    return "probe on the reference output of " + w[1] + " slot " + w[2];
  }
  if (cmd == "source" && w.size() == 2 && w[1] == "gs08") {
    std::function<std::shared_ptr<InputSource>()> factory;
    {
      std::lock_guard<std::mutex> g(m_);
      factory = gs08Factory_;
    }
    if (!factory) return "no GS-08 simulator in this server";
    context_->setInputSource(factory());
    *ok = true;
    return "inputs follow the GS-08 source";
  }
  if (cmd == "source" && w.size() == 2) {
    try {
      size_t pos = 0;
      double mv = std::stod(w[1], &pos);
      if (pos != w[1].size()) return "source MV";
      fixedSource_->set(mv);
      context_->setInputSource(fixedSource_);
      *ok = true;
      return "inputs at " + w[1] + " mV";
    } catch (...) {
      return "source MV";
    }
  }
  if (cmd == "speed" && w.size() == 2) {
    try {
      double f = std::stod(w[1]);
      if (f <= 0) return "speed must be > 0";
      context_->setSpeed(f);
      *ok = true;
      return "speed " + w[1];
    } catch (...) {
      return "speed FACTOR";
    }
  }
  if (cmd == "preset" && w.size() == 4) {
    auto m = qmb229(w[1], std::atoi(w[2].c_str()));
    if (!m) return "no QMB229 in " + w[1] + " slot " + w[2];
    std::string err;
    if (!m->applyPreset(w[3], &err)) return err;
    *ok = true;
    return "preset " + w[3];
  }
  if (cmd == "errors" && w.size() == 6) {
    auto m = qmb229(w[1], std::atoi(w[2].c_str()));
    if (!m) return "no QMB229 in " + w[1] + " slot " + w[2];
    long ch, range, ref;
    if (!toLong(w[3], &ch) || !toLong(w[4], &range) || !toLong(w[5], &ref) || ch < 0 || ch > 7 || range < 0 ||
        range > 7 || ref < 0 || ref > 1)
      return "errors CRATE SLOT CHANNEL(0-7) RANGE(0-7) REF(0-1)";
    std::ostringstream out;
    out.precision(12);
    out << "gain " << m->gainError(static_cast<int>(ch), static_cast<int>(range), static_cast<int>(ref))
        << " offset_mv " << m->offsetError(static_cast<int>(ch), static_cast<int>(range), static_cast<int>(ref));
    *ok = true;
    return out.str();
  }
  if (cmd == "gs08" && w.size() >= 2) {
    Gs08Admin handler;
    {
      std::lock_guard<std::mutex> g(m_);
      handler = gs08Admin_;
    }
    if (!handler) return "no GS-08 simulator in this server";
    return handler(std::vector<std::string>(w.begin() + 1, w.end()), ok);
  }
  if (cmd == "flood" && w.size() == 4) {
    std::pair<int, int> key;
    std::string err;
    if (!moduleOf(1, &key, &err)) return err;
    long words;
    if (!toLong(w[3], &words) || words <= 0) return "flood CRATE SLOT WORDS";
    std::shared_ptr<ClientConn> target;
    std::lock_guard<std::mutex> g(m_);
    auto it = owners_.find(key);
    if (it == owners_.end()) return "module channel not open";
    for (auto& c : conns_)
      if (c.get() == it->second) target = c;
    if (!target) return "module channel not open";
    floodThreads_.emplace_back([target, words] { target->flood(static_cast<uint64_t>(words)); });
    *ok = true;
    return "flooding " + w[3] + " words";
  }
  return std::string("bad command; ") + ADMIN_HELP;
}


}  // namespace qmbd
