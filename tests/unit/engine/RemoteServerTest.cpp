#include "engine/RemoteServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "engine/ChatCompletion.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnv;
using testing::TempDir;

struct AddressCase {
  const char* text;
  const char* scheme;
  const char* host;
  int port;
  const char* path;
  bool loopback;
};

TEST(ServerAddress, ReadsTheAddressesPeopleWrite) {
  const AddressCase cases[] = {
      {"https://gpu.example:8443", "https", "gpu.example", 8443, "", false},
      {"HTTPS://GPU.Example", "https", "gpu.example", 443, "", false},
      {"http://127.0.0.1:8080/api/", "http", "127.0.0.1", 8080, "/api", true},
      {"http://127.3.4.5:9", "http", "127.3.4.5", 9, "", true},
      {"http://localhost", "http", "localhost", 80, "", true},
      {"https://[::1]:9000/", "https", "::1", 9000, "", true},
      {"https://10.0.0.7:443/speech/v1", "https", "10.0.0.7", 443, "/speech/v1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto address = parseServerAddress(c.text);
    ASSERT_TRUE(address) << address.error();
    EXPECT_EQ(address->scheme, c.scheme);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->path, c.path);
    EXPECT_EQ(address->loopback, c.loopback);
  }
  EXPECT_EQ(parseServerAddress("https://[::1]:9000/x")->url("/inference"), "https://[::1]:9000/x/inference");
  EXPECT_EQ(parseServerAddress("https://gpu.example")->hostForUser(), "gpu.example:443");
}

TEST(ServerAddress, RefusesBadAddressesSayingWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},
      {"gpu.example:8443", "no scheme"},
      {"ftp://gpu.example", "not an http"},
      {"https://alice:secret@gpu.example", "user name or password"},
      {"https://gpu.example/?key=1", "query"},
      {"https://gpu.example/#x", "fragment"},
      {"https://gpu.example:0", "1 to 65535"},
      {"https://gpu.example:65536", "1 to 65535"},
      {"https://gpu.example:+80", "1 to 65535"},
      {"https://gpu.example:", "empty port"},
      {"https://gpu example", "spaces"},
      {"https://gpu.example\n", "control"},
      {"https://", "no host"},
      {"https://:8443", "no host"},
      {"https://gpu_example!", "bad host"},
      {"https://[::1", "unclosed"},
      {"https://[nothing]:80", "IPv6"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    const auto address = parseServerAddress(text);
    ASSERT_FALSE(address);
    EXPECT_NE(address.error().find(why), std::string::npos) << address.error();
  }
}

TEST(ServerAddress, PlainHttpOnlyToLoopbackUnlessAllowedForThatAddress) {
  const auto elsewhere = *parseServerAddress("http://gpu.example:8080");
  const Status refused = checkEncryption(elsewhere, false);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("unencrypted"), std::string::npos);
  EXPECT_TRUE(checkEncryption(elsewhere, true));
  EXPECT_TRUE(checkEncryption(*parseServerAddress("http://127.0.0.9:1"), false));
  EXPECT_TRUE(checkEncryption(*parseServerAddress("http://[::1]:1"), false));
  EXPECT_TRUE(checkEncryption(*parseServerAddress("https://gpu.example"), false));
  // A name that merely starts like a loopback address is not one.
  EXPECT_FALSE(checkEncryption(*parseServerAddress("http://127.0.0.1.example.com"), false));
}

class KeyFile : public ::testing::Test {
 protected:
  fs::path write(const std::string& text, mode_t mode, const std::string& name = "key") {
    const fs::path file = dir / name;
    testing::writeTextFile(file, text);
    ::chmod(file.c_str(), mode);
    return file;
  }
  TempDir dir;
};

TEST_F(KeyFile, ReadsTheFirstLineOfAPrivateFile) {
  EXPECT_EQ(*readKeyFile(write("  sk-abc123  \nsecond line\n", 0600)), "sk-abc123");
  EXPECT_EQ(*readKeyFile(write("sk-only", 0400)), "sk-only");
}

TEST_F(KeyFile, RefusesAFileOthersCanReadWithTheCommandThatFixesIt) {
  for (const mode_t mode : {0644, 0640, 0604, 0620, 0602}) {
    SCOPED_TRACE(mode);
    const fs::path file = write("sk-abc", mode, "it's key");
    const auto key = readKeyFile(file);
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().find("chmod 600 '" + (dir / "it").string() + "'\\''s key'"), std::string::npos)
        << key.error();
    EXPECT_EQ(key.error().find("sk-abc"), std::string::npos) << "the key must not be in the message";
  }
}

TEST_F(KeyFile, RefusesWhatIsNoUsableKey) {
  EXPECT_FALSE(readKeyFile(dir / "missing"));
  EXPECT_FALSE(readKeyFile(""));
  EXPECT_FALSE(readKeyFile(dir.path()));  // a folder
  EXPECT_FALSE(readKeyFile(write("\n\n", 0600)));
  EXPECT_FALSE(readKeyFile(write("two words", 0600)));
  EXPECT_FALSE(readKeyFile(write("bad\rkey", 0600)));
  EXPECT_FALSE(readKeyFile(write("caf\xc3\xa9", 0600)));
  // A link is not followed: what is checked is what is read.
  const fs::path target = write("sk-abc", 0600, "target");
  fs::create_symlink(target, dir / "link");
  EXPECT_FALSE(readKeyFile(dir / "link"));
}

// A server elsewhere, stood in for by a loopback server that counts requests.
class RemoteServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests;
      seenAuthorization = request.get_header_value("Authorization");
      response.status = status.load();
      response.set_content(R"({"data":[{"id":"cleanup"}]})", "application/json");
    });
    server.Post("/v1/chat/completions", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests;
      seenAuthorization = request.get_header_value("Authorization");
      seenBody = request.body;
      response.status = status.load();
      response.set_content(R"({"choices":[{"message":{"content":"Hello."}}]})", "application/json");
    });
    server.Post("/moved", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/v1/chat/completions", 307);
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(5ms);
    keyFile = dir / "key";
    testing::writeTextFile(keyFile, "sk-test-key\n");
    ::chmod(keyFile.c_str(), 0600);
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }

  std::shared_ptr<RemoteServer> remote(RemoteServer::Pause pause = {}) {
    return RemoteServer::resolve(ServerKind::language,
                                 {"http://127.0.0.1:" + std::to_string(port), keyFile.string(), false}, "", pause);
  }

  Result<HttpResponse> send(RemoteServer& server) {
    auto request = server.request("/v1/models");
    if (!request) return Error{request.error()};
    auto answer = httpFetch(*request);
    server.noteAnswer(answer);
    return answer;
  }

  TempDir dir;
  fs::path keyFile;
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> requests{0};
  std::atomic<int> status{200};
  std::string seenAuthorization, seenBody;
};

TEST_F(RemoteServerTest, SendsTheKeyAsABearerAndNamesTheModelInChatRequests) {
  auto server = remote();
  ASSERT_TRUE(server->usable()) << server->problem().value_or("");
  ASSERT_TRUE(send(*server));
  EXPECT_EQ(seenAuthorization, "Bearer sk-test-key");
  EXPECT_FALSE(server->problem());

  ChatRequest chat;
  chat.messages = {{"user", "hello"}};
  const auto answer = sendChatRequest({0, "", {}, server, "cleanup"}, chat);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "Hello.");
  EXPECT_EQ(seenAuthorization, "Bearer sk-test-key");
  EXPECT_NE(seenBody.find(R"("model":"cleanup")"), std::string::npos) << seenBody;
}

TEST_F(RemoteServerTest, ARefusedKeyIsOneClearLineWithoutTheKey) {
  status = 401;
  auto server = remote();
  ChatRequest chat;
  chat.messages = {{"user", "hello"}};
  const auto answer = sendChatRequest({0, "", {}, server, ""}, chat);
  ASSERT_FALSE(answer);
  const std::string expected =
      "Can't reach the language model server at 127.0.0.1:" + std::to_string(port) + ": it refused the key (401)";
  EXPECT_EQ(answer.error(), expected);
  EXPECT_EQ(server->problem(), expected);
  EXPECT_EQ(server->refusal(), "the language model server refused the key (401)");
  EXPECT_TRUE(gotNoAnswer(answer.error()));
}

TEST_F(RemoteServerTest, ARedirectIsNotFollowedWithTheWords) {
  auto server = remote();
  auto request = server->request("/moved", "POST");
  ASSERT_TRUE(request);
  request->body = "the words";
  const auto answer = httpFetch(*request);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->status, 307);
  EXPECT_EQ(requests.load(), 0);
  EXPECT_EQ(server->noteAnswer(answer), "it answered HTTP 307");
}

TEST_F(RemoteServerTest, AfterAFailureNothingIsSentUntilThePauseIsOverAndASuccessEndsIt) {
  status = 503;
  auto server = remote({200ms, 800ms});
  EXPECT_TRUE(send(*server));  // the transfer worked; the answer was a failure
  EXPECT_EQ(requests.load(), 1);
  ASSERT_TRUE(server->problem());
  EXPECT_NE(server->problem()->find("HTTP 503"), std::string::npos);
  // Within the pause: refused here, nothing reaches the server.
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(server->request("/v1/models"));
  EXPECT_EQ(requests.load(), 1);
  std::this_thread::sleep_for(250ms);
  status = 200;
  ASSERT_TRUE(send(*server));
  EXPECT_EQ(requests.load(), 2);
  EXPECT_FALSE(server->problem());
  EXPECT_TRUE(server->request("/v1/models"));
}

TEST_F(RemoteServerTest, ThePauseDoublesUpToItsLongest) {
  status = 500;
  auto server = remote({100ms, 250ms});
  const auto pauseAfterFailure = [&] {
    (void)send(*server);
    const auto start = std::chrono::steady_clock::now();
    while (!server->request("/v1/models")) {
      if (std::chrono::steady_clock::now() - start > 2s) break;
      std::this_thread::sleep_for(5ms);
    }
    return std::chrono::steady_clock::now() - start;
  };
  const auto first = pauseAfterFailure();
  const auto second = pauseAfterFailure();
  const auto third = pauseAfterFailure();
  const auto fourth = pauseAfterFailure();
  EXPECT_GE(first, 90ms);
  EXPECT_GE(second, 190ms);
  EXPECT_GE(third, 240ms);
  EXPECT_LT(fourth, 1s);  // held at the longest
}

TEST_F(RemoteServerTest, ASetupProblemSendsNothing) {
  ::chmod(keyFile.c_str(), 0644);
  auto loose = remote();
  EXPECT_FALSE(loose->usable());
  EXPECT_FALSE(loose->request("/v1/models"));
  ASSERT_TRUE(loose->problem());
  EXPECT_NE(loose->problem()->find("chmod 600"), std::string::npos);

  auto plain = RemoteServer::resolve(ServerKind::speech, {"http://192.0.2.1:8080", keyFile.string(), false}, "");
  ASSERT_TRUE(plain->problem());
  EXPECT_EQ(plain->problem()->rfind("Can't reach the speech server at 192.0.2.1:8080: plain http", 0), 0u)
      << *plain->problem();
  auto noCa = RemoteServer::resolve(ServerKind::speech, {"https://gpu.example", keyFile.string(), false},
                                    (dir / "missing.pem").string());
  EXPECT_FALSE(noCa->usable());
  EXPECT_EQ(requests.load(), 0);
}

TEST(RemoteFailure, TransfersFailuresReadAsReasons) {
  EXPECT_EQ(describeRemoteFailure("Couldn't connect to server"), "the connection was refused");
  EXPECT_EQ(describeRemoteFailure("Timeout was reached"), "no answer in time");
  EXPECT_EQ(describeRemoteFailure("SSL peer certificate or SSH remote key was not OK"),
            "its certificate is not trusted");
  EXPECT_EQ(describeRemoteFailure("Server returned nothing (no headers, no data)"), "the connection dropped");
}

TEST(RemoteFailure, EachFailureKeepsItsKindBesideItsWords) {
  // The kind, never the words (which name the host and the models), says
  // whether waiting can help.
  auto server = RemoteServer::resolve(ServerKind::language, {"http://127.0.0.1:9", "", true},
                                      "", RemoteServer::Pause{std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
  EXPECT_EQ(server->lastFailure(), RemoteFailure::none);
  struct Case {
    Result<HttpResponse> answer;
    RemoteFailure kind;
  };
  HttpResponse refused;
  refused.status = 401;
  HttpResponse missing;
  missing.status = 404;
  const Case cases[] = {
      {Error{"Couldn't connect to server"}, RemoteFailure::connection},
      {Error{"SSL peer certificate or SSH remote key was not OK"}, RemoteFailure::certificate},
      {Error{"SSL connect error"}, RemoteFailure::secureConnection},
      {Error{"Server returned nothing (no headers, no data)"}, RemoteFailure::connection},
      {refused, RemoteFailure::refusedKey},
      {missing, RemoteFailure::httpStatus},
  };
  for (const Case& c : cases) {
    const auto words = server->noteAnswer(c.answer);
    ASSERT_TRUE(words);
    EXPECT_EQ(server->lastFailure(), c.kind) << *words;
  }
  server->noteFailure(RemoteFailure::wrongModel, "it does not serve a (it serves b)");
  EXPECT_EQ(server->lastFailure(), RemoteFailure::wrongModel);
  HttpResponse fine;
  fine.status = 200;
  EXPECT_FALSE(server->noteAnswer(fine));
  EXPECT_EQ(server->lastFailure(), RemoteFailure::none);
}

TEST(RemoteSettings, EnvironmentNamesTheServersAndTheAddressesAllowedPlain) {
  TempDir config;
  ScopedEnv home("XDG_CONFIG_HOME", config.path().string());
  ScopedEnv speech("QUORVEL_SPEECH_SERVER", "http://gpu.example:8080");
  ScopedEnv speechKey("QUORVEL_SPEECH_KEY_FILE", "/keys/speech");
  ScopedEnv cleanup("QUORVEL_CLEANUP_SERVER", "http://other.example:8080");
  ScopedEnv cleanupKey("QUORVEL_CLEANUP_KEY_FILE", std::nullopt);
  ScopedEnv ca("QUORVEL_CA_FILE", "/etc/team-ca.pem");
  ScopedEnv plain("QUORVEL_ALLOW_UNENCRYPTED", "http://gpu.example:8080");
  const RemoteSettings settings = RemoteSettings::current();
  EXPECT_EQ(settings.speech.address, "http://gpu.example:8080");
  EXPECT_EQ(settings.speech.keyFile, "/keys/speech");
  EXPECT_TRUE(settings.speech.allowUnencrypted);
  EXPECT_EQ(settings.cleanup.address, "http://other.example:8080");
  EXPECT_FALSE(settings.cleanup.allowUnencrypted);
  EXPECT_EQ(settings.caFile, "/etc/team-ca.pem");
}

}  // namespace
}  // namespace quorvel

namespace quorvel {
namespace {

TEST(SentOnlineCount, OnlyAddressesOtherThanThisMachineCount) {
  for (const char* ip : {"127.0.0.1", "127.255.0.9", "::1", "::ffff:127.0.0.1"}) EXPECT_TRUE(isLoopbackIp(ip)) << ip;
  for (const char* ip : {"10.0.0.7", "192.0.2.1", "::ffff:10.0.0.1", "2001:db8::1", "", "localhost"}) {
    EXPECT_FALSE(isLoopbackIp(ip)) << ip;
  }
}

TEST_F(RemoteServerTest, TrafficToThisMachineIsNotSentOnline) {
  const std::int64_t before = bytesSentOnline();
  auto server = remote();
  ASSERT_TRUE(send(*server));
  EXPECT_EQ(bytesSentOnline(), before);
}

}  // namespace
}  // namespace quorvel
