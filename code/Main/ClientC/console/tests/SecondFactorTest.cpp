/*
 * Tests the second-factor handler, its answer exchange and the console prompt. Most handler tests
 * use Fixture, whose host replies inside sendMessage, so question and answer run on one thread
 * without a terminal. The last test puts the real UiHost in that place, with a pipe as input.
 */
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#define QRCODEGEN_COMPAT
#include <qrcodegen.hpp>

#include <unistd.h>

#include "notices/IUserInterfaceHost.h"
#include "secondfactor/MfaHandler.h"
#include "framing/PayloadParse.h"
#include "console/UiHost.h"
#include "notices/UserInterfaceMessage.h"
#include "messages.pb.h"

namespace quilox
{
namespace
{
using namespace std::chrono_literals;

Message request(FrameType type, const messages::MfaTypeRequest& proto)
{
    Message message(type);
    message.setPayload(proto);
    return message;
}

Message offered(std::initializer_list<int> types)
{
    // The cast lets a test offer numbers outside the method table, such as 9.
    messages::MfaTypeRequest proto;
    for (int t : types)
        proto.add_types(static_cast<messages::MfaType>(t));
    return request(FrameType::MfaOfferedTypes, proto);
}

// A user interface that answers each question at once, inside the notice, as a fast host does.
class AnsweringHost : public IUserInterfaceHost
{
public:
    explicit AnsweringHost(std::shared_ptr<MfaAnswers> answers) : mAnswers(std::move(answers)) {}

    void sendMessage(void* payload, unsigned id) override
    {
        if (id == MessageID::ReadOtp)
        {
            // The question is copied because freePayload releases the original at the end of this
            // call.
            otpQuestions.push_back(*static_cast<ReadOtpMessage*>(payload));
            // The reply is given before sendMessage returns. It counts only if the handler opened
            // the question before sending the notice, since an answer without an open question is
            // dropped.
            mAnswers->giveOtp(code);
        }
        else if (id == MessageID::SelectMfaMethodOrCode)
        {
            shownMethods = static_cast<MfaMethodsMessage*>(payload)->methods;
            mAnswers->giveChoice(choice);
        }
        else if (id == MessageID::SendQrCode)
            qr = *static_cast<std::string*>(payload);
        UserInterfaceMessage::freePayload(payload, id);
    }

    std::string code = "246810";
    MfaMethodOrOtp choice;
    std::vector<ReadOtpMessage> otpQuestions;
    std::vector<std::string> shownMethods;
    std::string qr;

private:
    std::shared_ptr<MfaAnswers> mAnswers;
};

// Member order matters: members are built in the order declared, so answers must come before the
// host and handler that share it, and host before installed. Tests set the host's code or choice
// before calling the handler.
struct Fixture
{
    Fixture() : answers(std::make_shared<MfaAnswers>()), host(std::make_shared<AnsweringHost>(answers)),
                installed(host), handler(answers, 2s)
    {
    }
    std::shared_ptr<MfaAnswers> answers;
    std::shared_ptr<AnsweringHost> host;
    UserInterfaceMessage installed;
    MfaHandler handler;
};

TEST(MfaHandlerTest, MethodTable)
{
    const std::vector<std::pair<int, std::string>> rows = {{0, "otp"}, {1, "push"}, {2, "totp"}, {3, "qrcode"}};
    for (const auto& [number, name] : rows)
    {
        EXPECT_EQ(name, MfaHandler::getMfaMethodStr(number));
        EXPECT_EQ(number, MfaHandler::getMfaMethodId(name));
    }
    EXPECT_EQ("", MfaHandler::getMfaMethodStr(4));
    // Names must match exactly: case, an unlisted name, a trailing blank and the empty string are
    // each refused with an exception, whereas an unknown number above gives an empty string.
    for (const std::string& name : std::vector<std::string>{"", "TOTP", "sms", "totp "})
        EXPECT_THROW(MfaHandler::getMfaMethodId(name), Poco::Exception) << name;
    // Numbers outside the table are not shown.
    EXPECT_EQ((std::vector<std::string>{"totp", "otp"}), MfaHandler::supportedMfaMethodListCreator(offered({2, 0, 9})));
}

TEST(MfaHandlerTest, CodeAnswersFromAHostThatAnswersInsideTheNotice)
{
    Fixture f;
    const Message answer = f.handler.getOtpMessage(3, "otp", "+49 30 1", 60);
    EXPECT_EQ(FrameType::MfaOtp, answer.getType());
    EXPECT_EQ("246810", parsePayload<messages::MfaOTP>(answer).otp());
    ASSERT_EQ(1u, f.host->otpQuestions.size());
    EXPECT_EQ(3, f.host->otpQuestions[0].zone);
    EXPECT_EQ("+49 30 1", f.host->otpQuestions[0].phoneNumber);
    EXPECT_EQ(60u, f.host->otpQuestions[0].seconds);

    // An empty code is how a host reports that the user gave up; the handler turns it into an
    // exception instead of a message.
    f.host->code = "";
    try
    {
        f.handler.getOtpMessage(0, "totp", "", 0);
        // Needed because the catch block alone would let the test pass if nothing were thrown.
        FAIL() << "an empty code must cancel";
    }
    catch (const Poco::Exception& e)
    {
        EXPECT_EQ("Login canceled by user.", e.message());
        EXPECT_EQ(0, e.code());
    }
}

TEST(MfaHandlerTest, MethodChoiceAnswers)
{
    // Plain texts in the table: GCC 12 at -O3 takes strings in such a table for uninitialised.
    struct Case
    {
        int kind;
        const char* text;
        FrameType type;
        const char* field;
        bool throws;
    };
    // Columns are the host's reply, then the expected message type and field, then whether the
    // call throws. For throwing rows the type and field are placeholders that are not checked.
    const Case cases[] = {
        {MfaMethodOrOtp::kMethod, "qrcode", FrameType::MfaChosenType, "3", false},
        {MfaMethodOrOtp::kMethod, "totp", FrameType::MfaChosenType, "2", false},
        {MfaMethodOrOtp::kCode, "777111", FrameType::MfaOtp, "777111", false},
        {MfaMethodOrOtp::kMethod, "", FrameType::NotRead, "", true},
        {MfaMethodOrOtp::kMethod, "carrier pigeon", FrameType::NotRead, "", true},
        {MfaMethodOrOtp::kCode, "", FrameType::NotRead, "", true},
        {5, "x", FrameType::NotRead, "", true},
    };
    for (const auto& c : cases)
    {
        // A new fixture for each row keeps the choice and the recorded methods of one row from
        // reaching the next.
        Fixture f;
        f.host->choice = MfaMethodOrOtp{c.kind, c.text};
        if (c.throws)
        {
            EXPECT_THROW(f.handler.getSelectedMethodMessage(offered({2, 0}), 1), Poco::Exception) << c.text;
            continue;
        }
        const Message answer = f.handler.getSelectedMethodMessage(offered({2, 0, 3}), 1);
        EXPECT_EQ(c.type, answer.getType());
        if (c.type == FrameType::MfaChosenType)
            EXPECT_EQ(c.field, std::to_string(parsePayload<messages::MfaTypeRequest>(answer).type()));
        else
            EXPECT_EQ(c.field, parsePayload<messages::MfaOTP>(answer).otp());
        EXPECT_EQ((std::vector<std::string>{"totp", "otp", "qrcode"}), f.host->shownMethods);
    }
}

TEST(MfaAnswersTest, OneShotPromisesAndCancel)
{
    MfaAnswers answers;
    // No question open: the answer is dropped.
    EXPECT_FALSE(answers.giveOtp("1"));
    EXPECT_FALSE(answers.giveChoice({MfaMethodOrOtp::kCode, "1"}));

    // The answer given before the wait starts is kept.
    answers.openOtp();
    EXPECT_TRUE(answers.giveOtp("42"));
    // The first answer wins: the second is refused and the wait still returns 42.
    EXPECT_FALSE(answers.giveOtp("43"));
    EXPECT_EQ("42", answers.waitOtp(1s));

    // Cancel completes both open questions with the empty answer, from another thread.
    answers.openOtp();
    answers.openChoice();
    // The delay gives the main thread time to start waiting, so the cancel normally has to wake a
    // blocked wait. The lambda uses answers by reference, so the thread must be joined before the
    // test ends.
    std::thread stop([&] {
        std::this_thread::sleep_for(50ms);
        answers.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("", answers.waitOtp(30s));
    const MfaMethodOrOtp choice = answers.waitChoice(30s);
    stop.join();
    // Without this bound, waits that simply ran out after 30 seconds would also return empty
    // answers and pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(MfaMethodOrOtp::kMethod, choice.kind);
    EXPECT_EQ("", choice.text);

    // No answer within the wait: empty.
    answers.openOtp();
    // A timeout gives the same empty result as a cancel, so a caller cannot tell them apart by the
    // value.
    EXPECT_EQ("", answers.waitOtp(20ms));
}

TEST(MfaHandlerTest, QrPathMatchesQrcodegensOwnRendering)
{
    for (const std::string& text : std::vector<std::string>{
             "otpauth://totp/Quilox:alice?secret=JBFHX9CSUMMI2IFV&issuer=Quilox", "A", std::string(500, 'z')})
    {
        const std::string path = MfaHandler::qrCodeSvgPath(text);
        // Error correction level and border must equal those used by qrCodeSvgPath, because either
        // one changes the path. The border of 4 moves the first module from 0,0 to 4,4.
        const std::string svg =
            qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::LOW).toSvgString(4);
        // The quotes on both sides make this a comparison of the whole path; a truncated one would
        // not be found.
        EXPECT_NE(std::string::npos, svg.find("<path d=\"" + path + "\""));
        // The border: no module is drawn left of or above column and row 4.
        EXPECT_EQ(0u, path.rfind("M4,4h1v1h-1z", 0)) << path.substr(0, 40);
    }
    // 8000 characters are more than the largest QR code can hold, and that must surface as an
    // exception.
    EXPECT_THROW(MfaHandler::qrCodeSvgPath(std::string(8000, 'q')), Poco::DataException);

    Fixture f;
    messages::MfaRegisterPhoneByQrCodeMessage proto;
    proto.set_qr_code("otpauth://totp/x");
    Message message(FrameType::MfaRegisterPhoneByQrCode);
    message.setPayload(proto);
    f.handler.mfaRegisterPhoneByQrCodeMessage(message);
    // The host receives the finished drawing path, not the text that was in the message.
    EXPECT_EQ(MfaHandler::qrCodeSvgPath("otpauth://totp/x"), f.host->qr);
}

TEST(ConsoleMfaTest, WithoutATerminalEveryQuestionIsCancelled)
{
    auto answers = std::make_shared<MfaAnswers>();
    std::ostringstream out;
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds)); // a pipe is not a terminal
    {
        // The inner block destroys the host and handler before the descriptors are closed. Nothing
        // is written to the pipe and its write end stays open, so a prompt that tried to read
        // would block instead of seeing end of input.
        UserInterfaceMessage installed(std::make_shared<UiHost>([] {}, out, answers, fds[0]));
        MfaHandler handler(answers, 30s);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(handler.getOtpMessage(0, "totp", "", 0), Poco::Exception);
        EXPECT_THROW(handler.getSelectedMethodMessage(offered({2}), 0), Poco::Exception);
        // Far below the 30 seconds given to the handler, so the exceptions must come from an
        // immediate cancel and not from a timeout.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        UserInterfaceMessage::showPushNotificationDialog(1);
        UserInterfaceMessage::sendQrCode("M4,4h1v1h-1z");
    }
    ::close(fds[0]);
    ::close(fds[1]);
    const std::string text = out.str();
    // The question is printed even though it is cancelled, and the bracketed prefix is the zone
    // passed to the call: 0 here, 1 for the push notice.
    EXPECT_NE(std::string::npos, text.find("[0] Enter the totp code:"));
    EXPECT_NE(std::string::npos, text.find("Login canceled by user."));
    EXPECT_NE(std::string::npos, text.find("[1] Please accept the push notification sent to your phone."));
    EXPECT_NE(std::string::npos, text.find("needs the graphical interface"));
}
} // namespace
} // namespace quilox
