using System;
using Sga;
using Xunit;

namespace Sga.Tests
{
    public class ResultTests
    {
        [Theory]
        [InlineData("{\"errCode\":0,\"msg\":\"ok\"}", 0L, "ok")]
        [InlineData("{\"errCode\":1006,\"msg\":\"wrong password\",\"token\":\"\"}", 1006L, "wrong password")]
        [InlineData("{\"errCode\":\"17\",\"msg\":\"text code\"}", 17L, "text code")]
        [InlineData("{\"data\":{\"errCode\":5},\"msg\":\"nested only\"}", null, "nested only")]
        [InlineData("{\"msg\":\"\\u4e2d\\\"\\n\",\"list\":[1,2.5,true,null,{}]}", null, "中\"\n")]
        [InlineData("<html>error page</html>", null, null)]
        [InlineData("{\"errCode\":0", null, null)]
        [InlineData("[1,2]", null, null)]
        [InlineData("", null, null)]
        public void Answer_PlatformCodeAndMessage(string text, long? errCode, string? msg)
        {
            var result = new SgaResult(SgaReturnCode.Requested, 4, 0, text);
            Assert.Equal(errCode, result.PlatformCode);
            Assert.Equal(msg, result.Message);
            Assert.Equal(errCode.GetValueOrDefault() == 0, result.Succeeded);
        }

        [Theory]
        [InlineData(SgaReturnCode.Requested, 7, false)]
        [InlineData(SgaReturnCode.MissingArgument, 0, false)]
        [InlineData(SgaReturnCode.Requested, 0, true)]
        public void Succeeded_NeedsARequestAndAnAnswer(SgaReturnCode returnCode, int transportCode, bool succeeded)
        {
            var result = new SgaResult(returnCode, 1, transportCode, "{\"errCode\":0}");
            Assert.Equal(succeeded, result.Succeeded);
            if (succeeded) Assert.Same(result, result.EnsureSuccess());
            else Assert.Throws<SgaException>(() => result.EnsureSuccess());
        }

        [Theory]
        [InlineData("{\"errCode\":0,\"token\":\"T0KEN\",\"userName\":\"alice\"}", "{\"errCode\":0,\"token\":\"***\",\"userName\":\"alice\"}")]
        [InlineData("{\"data\":{\"projectSecret\":\"S3CRET\",\"list\":[{\"signPwd\":12345}]}}", "{\"data\":{\"projectSecret\":\"***\",\"list\":[{\"signPwd\":\"***\"}]}}")]
        [InlineData("{\"token\" : {\"a\":\"T0KEN\"}, \"userpwd\":\"PWD\"}", "{\"token\" : \"***\", \"userpwd\":\"***\"}")]
        [InlineData("{\"to\\u006ben\":\"T0KEN\"}", "{\"to\\u006ben\":\"***\"}")]
        [InlineData("网络连接获取数据失败,请检查网络:http://user:PWD@host/file!\n", "网络连接获取数据失败,请检查网络:http://***@host/file!\n")]
        public void ToString_MasksCredentialsAsTheLibrarysLogDoes(string text, string shown)
        {
            string line = new SgaResult(SgaReturnCode.Requested, 2, 0, text).ToString();
            Assert.EndsWith(": " + shown, line);
            Assert.StartsWith("event 2 (Login), transport 0", line);
        }

        [Fact]
        public void ToString_OfACallWithoutRequest_NamesTheReason()
        {
            Assert.Equal("no request (FileEmpty)", SgaResult.NotRequested(1).ToString());
        }
    }
}
