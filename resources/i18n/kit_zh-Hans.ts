<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>Kit</name>
    <message>
        <source>流程框架</source>
        <translation>流程框架</translation>
    </message>
    <message>
        <source>流程</source>
        <translation>流程</translation>
    </message>
    <message>
        <source>日历框架</source>
        <translation>日历框架</translation>
    </message>
    <message>
        <source>日历</source>
        <translation>日历</translation>
    </message>
    <message>
        <source>待安排</source>
        <translation>待安排</translation>
    </message>
    <message>
        <source>安排处理日期</source>
        <translation>安排处理日期</translation>
    </message>
    <message>
        <source>调整日历视图</source>
        <translation>调整日历视图</translation>
    </message>
    <message>
        <source>请拖到具体日期。</source>
        <translation>请拖到具体日期。</translation>
    </message>
    <message>
        <source>%lld项</source>
        <translation>%lld项</translation>
    </message>
    <message>
        <source>把文件拖到某一天，或者让 AI 帮你安排。</source>
        <translation>把文件拖到某一天，或者让 AI 帮你安排。</translation>
    </message>
    <message>
        <source>切换视图保留所有安排</source>
        <translation>切换视图保留所有安排</translation>
    </message>
    <message>
        <source>这一天还没有安排文件</source>
        <translation>这一天还没有安排文件</translation>
    </message>
    <message>
        <source>选择文件查看详情。拖到日期可调整安排。</source>
        <translation>选择文件查看详情。拖到日期可调整安排。</translation>
    </message>
    <message>
        <source>当天文件</source>
        <translation>当天文件</translation>
    </message>
    <message>
        <source>暂无安排</source>
        <translation>暂无安排</translation>
    </message>
    <message>
        <source>%@前</source>
        <translation>%@前</translation>
    </message>
    <message>
        <source>%@起</source>
        <translation>%@起</translation>
    </message>
    <message>
        <source>待处理</source>
        <translation>待处理</translation>
    </message>
    <message>
        <source>处理中</source>
        <translation>处理中</translation>
    </message>
    <message>
        <source>已归档</source>
        <translation>已归档</translation>
    </message>
    <message numerus="yes">
        <source>最多同时对比 %lld 项</source>
        <translation>
            <numerusform>最多同时对比 %lld 项</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>常驻区已满（最多 %lld 个）——右键已钉图标可移除</source>
        <translation>
            <numerusform>常驻区已满（最多 %lld 个）——右键已钉图标可移除</numerusform>
        </translation>
    </message>
    <message>
        <source>无法启动「%@」</source>
        <translation>无法启动「%@」</translation>
    </message>
    <message>
        <source>画布还没准备好，请稍后再试</source>
        <translation>画布还没准备好，请稍后再试</translation>
    </message>
    <message>
        <source>组名建议已生成，但另一操作正在进行——请稍后再点「AI 重命名」</source>
        <translation>组名建议已生成，但另一操作正在进行——请稍后再点「AI 重命名」</translation>
    </message>
    <message>
        <source>组名建议已生成，但另一个改名框开着——请稍后再点「AI 重命名」</source>
        <translation>组名建议已生成，但另一个改名框开着——请稍后再点「AI 重命名」</translation>
    </message>
    <message>
        <source>组名建议生成失败，可稍后重试</source>
        <translation>组名建议生成失败，可稍后重试</translation>
    </message>
    <message>
        <source>组名建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「AI 重命名」</source>
        <translation>组名建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「AI 重命名」</translation>
    </message>
    <message>
        <source>正在生成组名建议…</source>
        <translation>正在生成组名建议…</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能重命名</source>
        <translation>已归档空间是只读的，不能重命名</translation>
    </message>
    <message>
        <source>找不到这个组</source>
        <translation>找不到这个组</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再改名</source>
        <translation>有整理或重命名正在进行，先完成或关闭它再改名</translation>
    </message>
    <message>
        <source>组还是空的，无法按内容起名</source>
        <translation>组还是空的，无法按内容起名</translation>
    </message>
    <message>
        <source>正在生成组名建议，稍等</source>
        <translation>正在生成组名建议，稍等</translation>
    </message>
    <message>
        <source>AI 未配置，无法生成组名建议</source>
        <translation>AI 未配置，无法生成组名建议</translation>
    </message>
    <message numerus="yes">
        <source>正在给 %lld 张散卡找组，建议就绪后到「新建议」里确认</source>
        <translation>
            <numerusform>正在给 %lld 张散卡找组，建议就绪后到「新建议」里确认</numerusform>
        </translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能放进组</source>
        <translation>已归档空间是只读的，不能放进组</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再放进组</source>
        <translation>有整理或重命名正在进行，先完成或关闭它再放进组</translation>
    </message>
    <message>
        <source>没有要放进组的散卡</source>
        <translation>没有要放进组的散卡</translation>
    </message>
    <message>
        <source>正在给散卡找组</source>
        <translation>正在给散卡找组</translation>
    </message>
    <message>
        <source>整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」</source>
        <translation>整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」</translation>
    </message>
    <message>
        <source>放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」</source>
        <translation>放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张散卡，未参与本次放进组，保持不动</source>
        <translation>
            <numerusform>%lld 个文件有多张散卡，未参与本次放进组，保持不动</numerusform>
        </translation>
    </message>
    <message>
        <source>要放进组的文件都有多张散卡，一张也没放</source>
        <translation>要放进组的文件都有多张散卡，一张也没放</translation>
    </message>
    <message>
        <source>画布上还没有组或框架，散卡没有地方可放</source>
        <translation>画布上还没有组或框架，散卡没有地方可放</translation>
    </message>
    <message numerus="yes">
        <source>没找到合适的组，%lld 张散卡保持原样</source>
        <translation>
            <numerusform>没找到合适的组，%lld 张散卡保持原样</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续</source>
        <translation>
            <numerusform>散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张卡片，未参与本轮，保持不动</source>
        <translation>
            <numerusform>%lld 个文件有多张卡片，未参与本轮，保持不动</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张卡片，未参与本轮，仍留在父组</source>
        <translation>
            <numerusform>%lld 个文件有多张卡片，未参与本轮，仍留在父组</numerusform>
        </translation>
    </message>
    <message>
        <source>空间里的文件都有多张卡片，没有整理</source>
        <translation>空间里的文件都有多张卡片，没有整理</translation>
    </message>
    <message>
        <source>选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试</source>
        <translation>选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试</translation>
    </message>
    <message>
        <source>组里的文件都有多张卡片，没有拆分</source>
        <translation>组里的文件都有多张卡片，没有拆分</translation>
    </message>
    <message numerus="yes">
        <source>已拆分『%1$@』（%2$lld 子组）——⌘Z 撤销</source>
        <translation>
            <numerusform>已拆分『%1$@』（%2$lld 子组）——Ctrl+Z 撤销</numerusform>
        </translation>
    </message>
    <message>
        <source>组的结构已变化，没有拆分</source>
        <translation>组的结构已变化，没有拆分</translation>
    </message>
    <message>
        <source>组是空的，没有拆分</source>
        <translation>组是空的，没有拆分</translation>
    </message>
    <message>
        <source>%@未产生有效分法（文件太相似或太少），画布未变化</source>
        <translation>%@未产生有效分法（文件太相似或太少），画布未变化</translation>
    </message>
    <message>
        <source>%@中途失败，可 ⌘Z 恢复到拆分前</source>
        <translation>%@中途失败，可 Ctrl+Z 恢复到拆分前</translation>
    </message>
    <message numerus="yes">
        <source>%2$@（按%1$@，%3$lld 组）——⌘Z 撤销</source>
        <translation>
            <numerusform>%2$@（按%1$@，%3$lld 组）——Ctrl+Z 撤销</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，解散 %lld 个既有子组</source>
        <translation>
            <numerusform>，解散 %lld 个既有子组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，解散 %lld 个既有组</source>
        <translation>
            <numerusform>，解散 %lld 个既有组</numerusform>
        </translation>
    </message>
    <message>
        <source>类型</source>
        <translation>类型</translation>
    </message>
    <message>
        <source>扩展名</source>
        <translation>扩展名</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>修改日期</translation>
    </message>
    <message>
        <source>已整理</source>
        <translation>已整理</translation>
    </message>
    <message>
        <source>已分组</source>
        <translation>已分组</translation>
    </message>
    <message>
        <source>已拆分</source>
        <translation>已拆分</translation>
    </message>
    <message>
        <source>拆分</source>
        <translation>拆分</translation>
    </message>
    <message>
        <source>文件已丢失或被排除，无法重命名</source>
        <translation>文件已丢失或被排除，无法重命名</translation>
    </message>
    <message>
        <source>无法核验文件状态，请重试</source>
        <translation>无法核验文件状态，请重试</translation>
    </message>
    <message>
        <source>文件已在废纸篓，无法重命名</source>
        <translation>文件已在回收站，无法重命名</translation>
    </message>
    <message>
        <source>AI 重命名失败：%@</source>
        <translation>AI 重命名失败：%@</translation>
    </message>
    <message>
        <source>AI 重命名未配置（请在设置中选择模型）</source>
        <translation>AI 重命名未配置（请在设置中选择模型）</translation>
    </message>
    <message>
        <source>AI 模型当前不可用，请稍后重试</source>
        <translation>AI 模型当前不可用，请稍后重试</translation>
    </message>
    <message>
        <source>AI 重命名网络错误：%@</source>
        <translation>AI 重命名网络错误：%@</translation>
    </message>
    <message>
        <source>AI 请求无法构造：%@</source>
        <translation>AI 请求无法构造：%@</translation>
    </message>
    <message>
        <source>AI 返回无法解析：%@</source>
        <translation>AI 返回无法解析：%@</translation>
    </message>
    <message>
        <source>AI 请求过于频繁，请稍后重试</source>
        <translation>AI 请求过于频繁，请稍后重试</translation>
    </message>
    <message>
        <source>未启用 Zelvo 内置额度</source>
        <translation>未启用 Zelvo 内置额度</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完；也可以改用自己的 Key</source>
        <translation>Zelvo 内置额度已用完；也可以改用自己的 Key</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完；也可以改用自己的 Key</source>
        <translation>Zelvo 本月免费额度已用完；也可以改用自己的 Key</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。</source>
        <translation>Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。</translation>
    </message>
    <message>
        <source>Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。</source>
        <translation>Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>已复制 %1$lld 张卡片到「%2$@」</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已移动 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>已移动 %1$lld 张卡片到「%2$@」</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，其中 %lld 张已在目标空间</source>
        <translation>
            <numerusform>，其中 %lld 张已在目标空间</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1$lld 张卡片已在「%2$@」</source>
        <translation>
            <numerusform>%1$lld 张卡片已在「%2$@」</numerusform>
        </translation>
    </message>
    <message>
        <source>目标空间「%@」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步</source>
        <translation>目标空间「%@」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步</translation>
    </message>
    <message>
        <source>正在放到画布…</source>
        <translation>正在放到画布…</translation>
    </message>
    <message>
        <source>此文件在当前空间有多处引用</source>
        <translation>此文件在当前空间有多处引用</translation>
    </message>
    <message>
        <source>创建卡片引用</source>
        <translation>创建卡片引用</translation>
    </message>
    <message>
        <source>移除卡片引用</source>
        <translation>移除卡片引用</translation>
    </message>
    <message>
        <source>此文件有多处引用，请先选中要操作的卡片。</source>
        <translation>此文件有多处引用，请先选中要操作的卡片。</translation>
    </message>
    <message>
        <source>范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。</source>
        <translation>范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。</translation>
    </message>
    <message>
        <source>画布散卡</source>
        <translation>画布散卡</translation>
    </message>
    <message>
        <source>未分阶段</source>
        <translation>未分阶段</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>找不到文件</translation>
    </message>
    <message>
        <source>待移动</source>
        <translation>待移动</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能改动</source>
        <translation>已归档空间是只读的，不能改动</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>左对齐</translation>
    </message>
    <message>
        <source>水平居中</source>
        <translation>水平居中</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>右对齐</translation>
    </message>
    <message>
        <source>顶部对齐</source>
        <translation>顶部对齐</translation>
    </message>
    <message>
        <source>垂直居中</source>
        <translation>垂直居中</translation>
    </message>
    <message>
        <source>底部对齐</source>
        <translation>底部对齐</translation>
    </message>
    <message>
        <source>水平等间距</source>
        <translation>水平等间距</translation>
    </message>
    <message>
        <source>垂直等间距</source>
        <translation>垂直等间距</translation>
    </message>
    <message numerus="yes">
        <source>%1$@ %2$lld 张卡片</source>
        <translation>
            <numerusform>%1$@ %2$lld 张卡片</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 张卡片</source>
        <translation>
            <numerusform>移动 %lld 张卡片</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡移入暂存架</source>
        <translation>
            <numerusform>把 %lld 张卡移入暂存架</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡复制到暂存架</source>
        <translation>
            <numerusform>把 %lld 张卡复制到暂存架</numerusform>
        </translation>
    </message>
    <message>
        <source>把组『%@』复制到暂存架</source>
        <translation>把组『%@』复制到暂存架</translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 个暂存项移到画布</source>
        <translation>
            <numerusform>把 %lld 个暂存项移到画布</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 个暂存项复制到画布</source>
        <translation>
            <numerusform>把 %lld 个暂存项复制到画布</numerusform>
        </translation>
    </message>
    <message>
        <source>从暂存架复制组『%@』到画布</source>
        <translation>从暂存架复制组『%@』到画布</translation>
    </message>
    <message>
        <source>把组『%@』移入暂存架</source>
        <translation>把组『%@』移入暂存架</translation>
    </message>
    <message>
        <source>从暂存架恢复组『%@』</source>
        <translation>从暂存架恢复组『%@』</translation>
    </message>
    <message numerus="yes">
        <source>复制 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>复制 %1$lld 张卡片到「%2$@」</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>移动 %1$lld 张卡片到「%2$@」</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡移出组</source>
        <translation>
            <numerusform>把 %lld 张卡移出组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %1$lld 张卡移入『%2$@』</source>
        <translation>
            <numerusform>把 %1$lld 张卡移入『%2$@』</numerusform>
        </translation>
    </message>
    <message>
        <source>置顶组『%@』</source>
        <translation>置顶组『%@』</translation>
    </message>
    <message>
        <source>移动组『%@』</source>
        <translation>移动组『%@』</translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 个组</source>
        <translation>
            <numerusform>移动 %lld 个组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 个组</source>
        <translation>
            <numerusform>收起 %lld 个组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>恢复 %lld 个组位置</source>
        <translation>
            <numerusform>恢复 %lld 个组位置</numerusform>
        </translation>
    </message>
    <message>
        <source>重命名组『%1$@』→『%2$@』</source>
        <translation>重命名组『%1$@』→『%2$@』</translation>
    </message>
    <message>
        <source>%1$@ · %2$@</source>
        <translation>%1$@ · %2$@</translation>
    </message>
    <message>
        <source>组</source>
        <translation>组</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>文件</translation>
    </message>
    <message numerus="yes">
        <source>建组『%1$@』（%2$lld 张卡）</source>
        <translation>
            <numerusform>建组『%1$@』（%2$lld 张卡）</numerusform>
        </translation>
    </message>
    <message>
        <source>解散组『%@』</source>
        <translation>解散组『%@』</translation>
    </message>
    <message>
        <source>移除组『%@』</source>
        <translation>移除组『%@』</translation>
    </message>
    <message>
        <source>折叠组『%@』</source>
        <translation>折叠组『%@』</translation>
    </message>
    <message>
        <source>展开组『%@』</source>
        <translation>展开组『%@』</translation>
    </message>
    <message>
        <source>折叠全部组（%lld 个）</source>
        <translation>折叠全部组（%lld 个）</translation>
    </message>
    <message>
        <source>展开全部组（%lld 个）</source>
        <translation>展开全部组（%lld 个）</translation>
    </message>
    <message numerus="yes">
        <source>折叠 %lld 个组</source>
        <translation>
            <numerusform>折叠 %lld 个组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 个组</source>
        <translation>
            <numerusform>展开 %lld 个组</numerusform>
        </translation>
    </message>
    <message>
        <source>清除『%@』的目标文件夹</source>
        <translation>清除『%@』的目标文件夹</translation>
    </message>
    <message>
        <source>为『%@』设目标文件夹</source>
        <translation>为『%@』设目标文件夹</translation>
    </message>
    <message>
        <source>保留『%@』在原位</source>
        <translation>保留『%@』在原位</translation>
    </message>
    <message>
        <source>恢复『%@』的移动</source>
        <translation>恢复『%@』的移动</translation>
    </message>
    <message>
        <source>关联『%1$@』与『%2$@』</source>
        <translation>关联『%1$@』与『%2$@』</translation>
    </message>
    <message>
        <source>给关联加标签『%@』</source>
        <translation>给关联加标签『%@』</translation>
    </message>
    <message>
        <source>清除关联标签</source>
        <translation>清除关联标签</translation>
    </message>
    <message>
        <source>取消关联方向</source>
        <translation>取消关联方向</translation>
    </message>
    <message>
        <source>设关联方向『%1$@』→『%2$@』</source>
        <translation>设关联方向『%1$@』→『%2$@』</translation>
    </message>
    <message>
        <source>删除『%1$@』与『%2$@』的关联</source>
        <translation>删除『%1$@』与『%2$@』的关联</translation>
    </message>
    <message>
        <source>展开『%@』预览</source>
        <translation>展开『%@』预览</translation>
    </message>
    <message>
        <source>收起『%@』预览</source>
        <translation>收起『%@』预览</translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 张卡片预览</source>
        <translation>
            <numerusform>展开 %lld 张卡片预览</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 张卡片预览</source>
        <translation>
            <numerusform>收起 %lld 张卡片预览</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用 %lld 条放进组的建议</source>
        <translation>
            <numerusform>应用 %lld 条放进组的建议</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用整理方案（%lld 组）</source>
        <translation>
            <numerusform>应用整理方案（%lld 组）</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>按命令分组（%lld 组）</source>
        <translation>
            <numerusform>按命令分组（%lld 组）</numerusform>
        </translation>
    </message>
    <message>
        <source>整理</source>
        <translation>整理</translation>
    </message>
    <message>
        <source>动词·分组</source>
        <translation>分组</translation>
    </message>
    <message numerus="yes">
        <source>按%1$@%2$@（%3$lld 组）</source>
        <translation>
            <numerusform>按%1$@%2$@（%3$lld 组）</numerusform>
        </translation>
    </message>
    <message>
        <source>拆分『%@』（失败）</source>
        <translation>拆分『%@』（失败）</translation>
    </message>
    <message numerus="yes">
        <source>拆分『%1$@』（%2$lld 子组）</source>
        <translation>
            <numerusform>拆分『%1$@』（%2$lld 子组）</numerusform>
        </translation>
    </message>
    <message>
        <source>新建框架「%@」</source>
        <translation>新建框架「%@」</translation>
    </message>
    <message>
        <source>新建文件「%@」</source>
        <translation>新建文件「%@」</translation>
    </message>
    <message>
        <source>转换为流程框架「%@」</source>
        <translation>转换为流程框架「%@」</translation>
    </message>
    <message>
        <source>转换为日历框架「%@」</source>
        <translation>转换为日历框架「%@」</translation>
    </message>
    <message>
        <source>默认文件夹里「%@」的编号已经用完，请先整理这个文件夹</source>
        <translation>默认文件夹里「%@」的编号已经用完，请先整理这个文件夹</translation>
    </message>
    <message>
        <source>这个空间还没有默认文件夹</source>
        <translation>这个空间还没有默认文件夹</translation>
    </message>
    <message>
        <source>新阶段</source>
        <translation>新阶段</translation>
    </message>
    <message>
        <source>目标框架或阶段已变化，未执行</source>
        <translation>目标框架或阶段已变化，未执行</translation>
    </message>
    <message>
        <source>所选文件中有框架内子组里的文件：子组整组占一个阶段，请先把它拖出子组或整组移动</source>
        <translation>所选文件中有框架内子组里的文件：子组整组占一个阶段，请先把它拖出子组或整组移动</translation>
    </message>
    <message>
        <source>部分文件未能移入阶段，已完成的部分可撤销</source>
        <translation>部分文件未能移入阶段，已完成的部分可撤销</translation>
    </message>
    <message>
        <source>转换为普通组「%@」</source>
        <translation>转换为普通组「%@」</translation>
    </message>
    <message>
        <source>移入「%@」阶段</source>
        <translation>移入「%@」阶段</translation>
    </message>
    <message>
        <source>调整阶段顺序</source>
        <translation>调整阶段顺序</translation>
    </message>
    <message>
        <source>修改阶段</source>
        <translation>修改阶段</translation>
    </message>
    <message>
        <source>把「%@」移入框架「%@」</source>
        <translation>把「%@」移入框架「%@」</translation>
    </message>
    <message numerus="yes">
        <source>把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组</source>
        <translation>
            <numerusform>把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组</numerusform>
        </translation>
    </message>
    <message>
        <source>把「%@」移出框架「%@」</source>
        <translation>把「%@」移出框架「%@」</translation>
    </message>
    <message>
        <source>调整「%@」的阶段</source>
        <translation>调整「%@」的阶段</translation>
    </message>
    <message>
        <source>按规则分阶段「%@」</source>
        <translation>按规则分阶段「%@」</translation>
    </message>
    <message>
        <source>无法核验文件位置，历史未恢复，请重试</source>
        <translation>无法核验文件位置，历史未恢复，请重试</translation>
    </message>
    <message>
        <source>画布在此期间有了变化，撤销或重做未完成，请重试</source>
        <translation>画布在此期间有了变化，撤销或重做未完成，请重试</translation>
    </message>
    <message>
        <source>显示为缩略图</source>
        <translation>显示为缩略图</translation>
    </message>
    <message>
        <source>显示为卡片</source>
        <translation>显示为卡片</translation>
    </message>
    <message>
        <source>改动文件</source>
        <translation>改动文件</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>撤销改动</source>
        <translation>撤销改动</translation>
    </message>
    <message>
        <source>重试改动</source>
        <translation>重试改动</translation>
    </message>
    <message>
        <source>重试导出</source>
        <translation>重试导出</translation>
    </message>
    <message>
        <source>重试撤销</source>
        <translation>重试撤销</translation>
    </message>
    <message>
        <source>回滚改动</source>
        <translation>回滚改动</translation>
    </message>
    <message>
        <source>回滚导出</source>
        <translation>回滚导出</translation>
    </message>
    <message>
        <source>结果记录不可读</source>
        <translation>结果记录不可读</translation>
    </message>
    <message>
        <source>%lld 完成</source>
        <translation>%lld 完成</translation>
    </message>
    <message>
        <source>%lld 失败</source>
        <translation>%lld 失败</translation>
    </message>
    <message>
        <source>%lld 未执行</source>
        <translation>%lld 未执行</translation>
    </message>
    <message>
        <source>%lld 已还原</source>
        <translation>%lld 已还原</translation>
    </message>
    <message>
        <source> · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在废纸篓</source>
        <translation>崩溃恢复判定：文件已在回收站</translation>
    </message>
    <message>
        <source>文件已在废纸篓，请先在 Finder 中还原</source>
        <translation>文件已在回收站，请先在文件管理器中还原</translation>
    </message>
    <message>
        <source>源文件已不存在</source>
        <translation>源文件已不存在</translation>
    </message>
    <message>
        <source>无法移入废纸篓（该卷可能不支持废纸篓）：%@</source>
        <translation>无法移入回收站（该卷可能不支持回收站）：%@</translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在目标位</source>
        <translation>崩溃恢复判定：文件已在目标位</translation>
    </message>
    <message>
        <source>无还原句柄（文件仍在废纸篓，可手动还原）</source>
        <translation>无还原句柄（文件仍在回收站，可手动还原）</translation>
    </message>
    <message>
        <source>目标已变化（不再是普通文件），未覆盖</source>
        <translation>目标已变化（不再是普通文件），未覆盖</translation>
    </message>
    <message>
        <source>覆盖失败：目标无法移入废纸篓（%@）</source>
        <translation>覆盖失败：目标无法移入回收站（%@）</translation>
    </message>
    <message>
        <source>目标已被占用</source>
        <translation>目标已被占用</translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在原位</source>
        <translation>崩溃恢复判定：文件已在原位</translation>
    </message>
    <message>
        <source>revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）</source>
        <translation>revert 失败：无回收站句柄（数据仍在回收站，可手动还原）</translation>
    </message>
    <message>
        <source>revert 失败：%@</source>
        <translation>revert 失败：%@</translation>
    </message>
    <message>
        <source>未执行（前项失败中止）</source>
        <translation>未执行（前项失败中止）</translation>
    </message>
    <message>
        <source>未知原因</source>
        <translation>未知原因</translation>
    </message>
    <message>
        <source>；原有目标文件已从废纸篓复位</source>
        <translation>；原有目标文件已从回收站复位</translation>
    </message>
    <message>
        <source>；原有目标文件在废纸篓（%@）</source>
        <translation>；原有目标文件在回收站（%@）</translation>
    </message>
    <message>
        <source>源文件已变化（与计划记录不符），未移动</source>
        <translation>源文件已变化（与计划记录不符），未移动</translation>
    </message>
    <message>
        <source>revert 失败：目标位置的文件已不是本计划移动的文件，未还原</source>
        <translation>revert 失败：目标位置的文件已不是本计划移动的文件，未还原</translation>
    </message>
    <message>
        <source>字节完全一致（共 %lld 份）</source>
        <translation>字节完全一致（共 %lld 份）</translation>
    </message>
    <message>
        <source>同目录同类型（%1$@），主干「%2$@」相同，带标记：%3$@</source>
        <translation>同目录同类型（%1$@），主干「%2$@」相同，带标记：%3$@</translation>
    </message>
    <message>
        <source>主干「%1$@」相同、日期递进，且内容高度相似（%2$lld%% 相同）</source>
        <translation>主干「%1$@」相同、日期递进，且内容高度相似（%2$lld%% 相同）</translation>
    </message>
    <message>
        <source>；修改时间与版本序一致</source>
        <translation>；修改时间与版本序一致</translation>
    </message>
    <message>
        <source>；⚠️修改时间与版本序不一致</source>
        <translation>；⚠️修改时间与版本序不一致</translation>
    </message>
    <message>
        <source>；其中字节级相同：%@</source>
        <translation>；其中字节级相同：%@</translation>
    </message>
    <message>
        <source>RAW 原片与其修图参数/预览文件，按格式约定成套</source>
        <translation>RAW 原片与其修图参数/预览文件，按格式约定成套</translation>
    </message>
    <message>
        <source>视频与其字幕文件，按格式约定成套</source>
        <translation>视频与其字幕文件，按格式约定成套</translation>
    </message>
    <message>
        <source>Shapefile 主文件与其索引/属性/投影文件，按格式约定成套</source>
        <translation>Shapefile 主文件与其索引/属性/投影文件，按格式约定成套</translation>
    </message>
    <message>
        <source>无扩展名</source>
        <translation>无扩展名</translation>
    </message>
    <message>
        <source>括号序号副本</source>
        <translation>括号序号副本</translation>
    </message>
    <message>
        <source>copy 标记</source>
        <translation>copy 标记</translation>
    </message>
    <message>
        <source>copy of 前缀</source>
        <translation>copy of 前缀</translation>
    </message>
    <message>
        <source>副本标记</source>
        <translation>副本标记</translation>
    </message>
    <message>
        <source>v 版本号</source>
        <translation>v 版本号</translation>
    </message>
    <message>
        <source>中文版次</source>
        <translation>中文版次</translation>
    </message>
    <message>
        <source>状态词标记</source>
        <translation>状态词标记</translation>
    </message>
    <message>
        <source>日期戳</source>
        <translation>日期戳</translation>
    </message>
    <message>
        <source>裸尾数字</source>
        <translation>裸尾数字</translation>
    </message>
    <message>
        <source>目录：%@</source>
        <translation>目录：%@</translation>
    </message>
    <message>
        <source>主干：%@</source>
        <translation>主干：%@</translation>
    </message>
    <message>
        <source>类型：%@</source>
        <translation>类型：%@</translation>
    </message>
    <message>
        <source>标记：%@</source>
        <translation>标记：%@</translation>
    </message>
    <message>
        <source>日期：%@</source>
        <translation>日期：%@</translation>
    </message>
    <message>
        <source>文件：%@</source>
        <translation>文件：%@</translation>
    </message>
    <message>
        <source>主文件：%@</source>
        <translation>主文件：%@</translation>
    </message>
    <message>
        <source>配套文件：%@</source>
        <translation>配套文件：%@</translation>
    </message>
    <message>
        <source>大小：%@</source>
        <translation>大小：%@</translation>
    </message>
    <message>
        <source>最低相似度：%lld%%</source>
        <translation>最低相似度：%lld%%</translation>
    </message>
    <message>
        <source>修改时间顺序：%@</source>
        <translation>修改时间顺序：%@</translation>
    </message>
    <message>
        <source>内容指纹：%@</source>
        <translation>内容指纹：%@</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>一致</translation>
    </message>
    <message>
        <source>不一致</source>
        <translation>不一致</translation>
    </message>
    <message>
        <source>空间</source>
        <translation>空间</translation>
    </message>
    <message>
        <source>→ %@ · %lld 待移动</source>
        <translation>→ %@ · %lld 待移动</translation>
    </message>
    <message>
        <source>未分组 · %lld</source>
        <translation>未分组 · %lld</translation>
    </message>
    <message>
        <source>查看全部</source>
        <translation>查看全部</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>周</source>
        <translation>周</translation>
    </message>
    <message>
        <source>月</source>
        <translation>月</translation>
    </message>
    <message>
        <source>可清理</source>
        <translation>可清理</translation>
    </message>
    <message>
        <source>缩略图</source>
        <translation>缩略图</translation>
    </message>
    <message>
        <source>整理中</source>
        <translation>整理中</translation>
    </message>
    <message>
        <source>整理方案 1/2</source>
        <translation>整理方案 1/2</translation>
    </message>
    <message>
        <source>移到文件夹 · 确认</source>
        <translation>移到文件夹 · 确认</translation>
    </message>
    <message>
        <source>移动前确认 2/2</source>
        <translation>移动前确认 2/2</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>整理结果</source>
        <translation>整理结果</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>收起</translation>
    </message>
    <message>
        <source>AI 正在理解并归类文件，完成后在此审阅方案。</source>
        <translation>AI 正在理解并归类文件，完成后在此审阅方案。</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>正在检查…</translation>
    </message>
    <message>
        <source>尚无分组。用「整理」生成方案，或在画布上手动建组。</source>
        <translation>尚无分组。用「整理」生成方案，或在画布上手动建组。</translation>
    </message>
    <message>
        <source>所选</source>
        <translation>所选</translation>
    </message>
    <message>
        <source>所有组</source>
        <translation>所有组</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>目标</translation>
    </message>
    <message>
        <source>%@ · 不移动</source>
        <translation>%@ · 不移动</translation>
    </message>
    <message>
        <source>%1$@ → %2$@</source>
        <translation>%1$@ → %2$@</translation>
    </message>
    <message>
        <source>%1$@ → %2$@ · 默认</source>
        <translation>%1$@ → %2$@ · 默认</translation>
    </message>
    <message>
        <source>分组目前只在画布上。给分组选一个目标文件夹，就能把文件真正移过去。</source>
        <translation>分组目前只在画布上。给分组选一个目标文件夹，就能把文件真正移过去。</translation>
    </message>
    <message>
        <source>没选文件夹的组，会在默认文件夹里新建一个同名文件夹；移动前可以逐组更改。</source>
        <translation>没选文件夹的组，会在默认文件夹里新建一个同名文件夹；移动前可以逐组更改。</translation>
    </message>
    <message>
        <source>在画布上找到此组</source>
        <translation>在画布上找到此组</translation>
    </message>
    <message>
        <source>不移动</source>
        <translation>不移动</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能恢复组位置</source>
        <translation>已归档空间是只读的，不能恢复组位置</translation>
    </message>
    <message>
        <source>恢复组位置未能完成，画布未变化；请稍后再试。</source>
        <translation>恢复组位置未能完成，画布未变化；请稍后再试。</translation>
    </message>
    <message>
        <source>当前没有收起的组</source>
        <translation>当前没有收起的组</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能收起组</source>
        <translation>已归档空间是只读的，不能收起组</translation>
    </message>
    <message>
        <source>已有组处于收起状态；请先恢复组位置</source>
        <translation>已有组处于收起状态；请先恢复组位置</translation>
    </message>
    <message>
        <source>收起组未能完成，画布未变化；请稍后再试。</source>
        <translation>收起组未能完成，画布未变化；请稍后再试。</translation>
    </message>
    <message>
        <source>当前没有可收起的组</source>
        <translation>当前没有可收起的组</translation>
    </message>
    <message>
        <source>所有组都已折叠，无需更改</source>
        <translation>所有组都已折叠，无需更改</translation>
    </message>
    <message>
        <source>所有组都已展开，无需更改</source>
        <translation>所有组都已展开，无需更改</translation>
    </message>
    <message>
        <source>指定组都已折叠，无需更改</source>
        <translation>指定组都已折叠，无需更改</translation>
    </message>
    <message>
        <source>指定组都已展开，无需更改</source>
        <translation>指定组都已展开，无需更改</translation>
    </message>
    <message>
        <source>组结构已变化，这条命令未执行；请重新确认后再试。</source>
        <translation>组结构已变化，这条命令未执行；请重新确认后再试。</translation>
    </message>
    <message>
        <source>当前空间已不存在，这条命令未执行。</source>
        <translation>当前空间已不存在，这条命令未执行。</translation>
    </message>
    <message>
        <source>画布层级已到上限，无法折叠这些组；画布未变化。</source>
        <translation>画布层级已到上限，无法折叠这些组；画布未变化。</translation>
    </message>
    <message>
        <source>画布层级已到上限，无法展开这些组；画布未变化。</source>
        <translation>画布层级已到上限，无法展开这些组；画布未变化。</translation>
    </message>
    <message>
        <source>组开合未能完成，画布未变化；请稍后再试。</source>
        <translation>组开合未能完成，画布未变化；请稍后再试。</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能折叠组</source>
        <translation>已归档空间是只读的，不能折叠组</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能展开组</source>
        <translation>已归档空间是只读的，不能展开组</translation>
    </message>
    <message>
        <source>无法确认「%@」仍是新建的文件，未移入废纸篓</source>
        <translation>无法确认「%@」仍是新建的文件，未移入回收站</translation>
    </message>
    <message>
        <source>默认文件夹当前无法写入：%@</source>
        <translation>默认文件夹当前无法写入：%@</translation>
    </message>
    <message>
        <source>无法重建「%@」：该位置已有同名文件</source>
        <translation>无法重建「%@」：该位置已有同名文件</translation>
    </message>
    <message>
        <source>→ %@ · 默认</source>
        <translation>→ %@ · 默认</translation>
    </message>
    <message>
        <source>选文件夹</source>
        <translation>选文件夹</translation>
    </message>
    <message>
        <source>恢复移动到 %@</source>
        <translation>恢复移动到 %@</translation>
    </message>
    <message>
        <source>恢复移动</source>
        <translation>恢复移动</translation>
    </message>
    <message>
        <source>更改文件夹</source>
        <translation>更改文件夹</translation>
    </message>
    <message>
        <source>默认移到 %@（点击更改）</source>
        <translation>默认移到 %@（点击更改）</translation>
    </message>
    <message>
        <source>这组文件移到哪个文件夹</source>
        <translation>这组文件移到哪个文件夹</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>移动</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>重命名</translation>
    </message>
    <message>
        <source>同名</source>
        <translation>同名</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>跳过</translation>
    </message>
    <message numerus="yes">
        <source>未分组 %lld · 保持不动</source>
        <translation>
            <numerusform>未分组 %lld · 保持不动</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>这批文件里发现 %lld 组内容完全相同的重复文件</source>
        <translation>
            <numerusform>这批文件里发现 %lld 组内容完全相同的重复文件</numerusform>
        </translation>
    </message>
    <message>
        <source>整组一起</source>
        <translation>整组一起</translation>
    </message>
    <message>
        <source>分开移动</source>
        <translation>分开移动</translation>
    </message>
    <message>
        <source>恢复默认：成套文件一起移动</source>
        <translation>恢复默认：成套文件一起移动</translation>
    </message>
    <message>
        <source>不保持成套，按原方案只移动所选文件</source>
        <translation>不保持成套，按原方案只移动所选文件</translation>
    </message>
    <message>
        <source>「%1$@」%2$@</source>
        <translation>「%1$@」%2$@</translation>
    </message>
    <message>
        <source>已按你的选择拆开移动，成套文件将分处两地</source>
        <translation>已按你的选择拆开移动，成套文件将分处两地</translation>
    </message>
    <message>
        <source>已改为整体移动：%@ 随正件同行</source>
        <translation>已改为整体移动：%@ 随正件同行</translation>
    </message>
    <message>
        <source>正件不动，已撤回 %@ 的移动（整套留在原处）</source>
        <translation>正件不动，已撤回 %@ 的移动（整套留在原处）</translation>
    </message>
    <message>
        <source>本次移动会拆散这组成套文件（部分成员无法随行）</source>
        <translation>本次移动会拆散这组成套文件（部分成员无法随行）</translation>
    </message>
    <message numerus="yes">
        <source>%1$@ 有 %2$lld 个版本</source>
        <translation>
            <numerusform>%1$@ 有 %2$lld 个版本</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1$@ 有 %2$lld 个版本，最新的疑似是「%3$@」</source>
        <translation>
            <numerusform>%1$@ 有 %2$lld 个版本，最新的疑似是「%3$@」</numerusform>
        </translation>
    </message>
    <message>
        <source>不执行</source>
        <translation>不执行</translation>
    </message>
    <message>
        <source>多个引用的去向不同，请分别选择卡片或设置统一去向。</source>
        <translation>多个引用的去向不同，请分别选择卡片或设置统一去向。</translation>
    </message>
    <message>
        <source>会新建文件夹</source>
        <translation>会新建文件夹</translation>
    </message>
    <message>
        <source>加序号</source>
        <translation>加序号</translation>
    </message>
    <message>
        <source>覆盖</source>
        <translation>覆盖</translation>
    </message>
    <message numerus="yes">
        <source>已完成 · %lld</source>
        <translation>
            <numerusform>已完成 · %lld</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>未执行 %lld · 文件保持原位</source>
        <translation>
            <numerusform>未执行 %lld · 文件保持原位</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>检查改动（%lld 组）</source>
        <translation>
            <numerusform>检查改动（%lld 组）</numerusform>
        </translation>
    </message>
    <message>
        <source>保留原位的分组不会列入移动检查</source>
        <translation>保留原位的分组不会列入移动检查</translation>
    </message>
    <message>
        <source>先给分组设目标文件夹，才能移动文件</source>
        <translation>先给分组设目标文件夹，才能移动文件</translation>
    </message>
    <message>
        <source>移动前会逐个文件列出变化，供你确认</source>
        <translation>移动前会逐个文件列出变化，供你确认</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>返回</translation>
    </message>
    <message>
        <source>只这一组</source>
        <translation>只这一组</translation>
    </message>
    <message>
        <source>只移动这一组的文件</source>
        <translation>只移动这一组的文件</translation>
    </message>
    <message>
        <source>选中组里没有可移动的文件（跳过、不执行、保留原位不计入）</source>
        <translation>选中组里没有可移动的文件（跳过、不执行、保留原位不计入）</translation>
    </message>
    <message>
        <source>全部应用</source>
        <translation>全部应用</translation>
    </message>
    <message>
        <source>再试一次</source>
        <translation>再试一次</translation>
    </message>
    <message>
        <source>再试着把剩下的文件搬回去</source>
        <translation>再试着把剩下的文件搬回去</translation>
    </message>
    <message>
        <source>再次尝试把剩余文件撤回原位</source>
        <translation>再次尝试把剩余文件撤回原位</translation>
    </message>
    <message>
        <source>全部搬回</source>
        <translation>全部搬回</translation>
    </message>
    <message>
        <source>把这次移动的文件都搬回原处</source>
        <translation>把这次移动的文件都搬回原处</translation>
    </message>
    <message>
        <source>重试失败项</source>
        <translation>重试失败项</translation>
    </message>
    <message>
        <source>重新移动这次失败的文件</source>
        <translation>重新移动这次失败的文件</translation>
    </message>
    <message>
        <source>撤销本次移动</source>
        <translation>撤销本次移动</translation>
    </message>
    <message>
        <source>保持现状</source>
        <translation>保持现状</translation>
    </message>
    <message>
        <source>不再尝试搬回，文件留在目标文件夹（关闭后这里无法再重试）</source>
        <translation>不再尝试搬回，文件留在目标文件夹（关闭后这里无法再重试）</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>完成</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件没能搬回原位（仍在目标文件夹）：</source>
        <translation>
            <numerusform>%lld 个文件没能搬回原位（仍在目标文件夹）：</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件没有移动成功：</source>
        <translation>
            <numerusform>%lld 个文件没有移动成功：</numerusform>
        </translation>
    </message>
    <message>
        <source>本次没有移动任何文件。</source>
        <translation>本次没有移动任何文件。</translation>
    </message>
    <message>
        <source>文件已按方案落位。</source>
        <translation>文件已按方案落位。</translation>
    </message>
    <message numerus="yes">
        <source>将为 %lld 项新建目标文件夹</source>
        <translation>
            <numerusform>将为 %lld 项新建目标文件夹</numerusform>
        </translation>
    </message>
    <message>
        <source>移动后可一键撤销；被覆盖的文件会先移入废纸篓，可手动还原</source>
        <translation>移动后可一键撤销；被覆盖的文件会先移入回收站，可手动还原</translation>
    </message>
    <message>
        <source>移动后可以一步撤销</source>
        <translation>移动后可以一步撤销</translation>
    </message>
    <message>
        <source>；</source>
        <translation>；</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>已暂停</translation>
    </message>
    <message>
        <source>解读中</source>
        <translation>解读中</translation>
    </message>
    <message>
        <source>分组中</source>
        <translation>分组中</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>正在解读文件…</source>
        <translation>正在解读文件…</translation>
    </message>
    <message>
        <source>正在分组…</source>
        <translation>正在分组…</translation>
    </message>
    <message>
        <source>截图走文字识别、文档读正文，识别在本机完成</source>
        <translation>截图走文字识别、文档读正文，识别在本机完成</translation>
    </message>
    <message numerus="yes">
        <source>拆分『%1$@』 · %2$lld 子组</source>
        <translation>
            <numerusform>拆分『%1$@』 · %2$lld 子组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>分组方案 · %lld 组</source>
        <translation>
            <numerusform>分组方案 · %lld 组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>整理方案 · %lld 组</source>
        <translation>
            <numerusform>整理方案 · %lld 组</numerusform>
        </translation>
    </message>
    <message>
        <source>组名</source>
        <translation>组名</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个留在原组</source>
        <translation>
            <numerusform>%lld 个留在原组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>未分组 %lld 个（保留在原处）</source>
        <translation>
            <numerusform>未分组 %lld 个（保留在原处）</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有子组</source>
        <translation>
            <numerusform>接纳将解散 %lld 个既有子组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有组</source>
        <translation>
            <numerusform>接纳将解散 %lld 个既有组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有子组：%@</source>
        <translation>
            <numerusform>接纳将解散 %lld 个既有子组：%@</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有组：%@</source>
        <translation>
            <numerusform>接纳将解散 %lld 个既有组：%@</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>正在看懂选中的 %lld 张卡片…</source>
        <translation>
            <numerusform>正在看懂选中的 %lld 张卡片…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>文件数超单次上限，其余 %lld 个未参与本轮</source>
        <translation>
            <numerusform>文件数超单次上限，其余 %lld 个未参与本轮</numerusform>
        </translation>
    </message>
    <message>
        <source>AI 未配置，本提案按文件类型规则生成</source>
        <translation>AI 未配置，本提案按文件类型规则生成</translation>
    </message>
    <message>
        <source>AI 调用失败，本提案按文件类型规则生成</source>
        <translation>AI 调用失败，本提案按文件类型规则生成</translation>
    </message>
    <message>
        <source>原因：%@</source>
        <translation>原因：%@</translation>
    </message>
    <message>
        <source>AI 返回无法解析，本提案按文件类型规则生成</source>
        <translation>AI 返回无法解析，本提案按文件类型规则生成</translation>
    </message>
    <message>
        <source>开始整理</source>
        <translation>开始整理</translation>
    </message>
    <message>
        <source>还没有文件</source>
        <translation>还没有文件</translation>
    </message>
    <message>
        <source>需要访问文件夹</source>
        <translation>需要访问文件夹</translation>
    </message>
    <message>
        <source>选择 Downloads、桌面或任意文件夹——文件不会被复制或上传，之后的整理随时可撤销</source>
        <translation>选择 Downloads、桌面或任意文件夹——文件不会被复制或上传，之后的整理随时可撤销</translation>
    </message>
    <message>
        <source>从 Finder 拖一批文件进来，或回到来源选择</source>
        <translation>从文件管理器拖一批文件进来，或回到来源选择</translation>
    </message>
    <message>
        <source>在系统设置 → 隐私与安全性 → 文件与文件夹中授权后重试</source>
        <translation>在系统设置 → 隐私与安全性 → 文件与文件夹中授权后重试</translation>
    </message>
    <message>
        <source>选择文件夹…</source>
        <translation>选择文件夹…</translation>
    </message>
    <message>
        <source>打开系统设置</source>
        <translation>打开系统设置</translation>
    </message>
    <message numerus="yes">
        <source>并排对比 %lld 项</source>
        <translation>
            <numerusform>并排对比 %lld 项</numerusform>
        </translation>
    </message>
    <message>
        <source>关闭（Esc）</source>
        <translation>关闭（Esc）</translation>
    </message>
    <message>
        <source>收起预览（Esc）</source>
        <translation>收起预览（Esc）</translation>
    </message>
    <message>
        <source>找不到</source>
        <translation>找不到</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>已删除</translation>
    </message>
    <message>
        <source>文件不在原位，暂无法预览</source>
        <translation>文件不在原位，暂无法预览</translation>
    </message>
    <message>
        <source>文件已移入废纸篓，暂无法预览</source>
        <translation>文件已移入回收站，暂无法预览</translation>
    </message>
    <message>
        <source>移除空间「%@」？</source>
        <translation>移除空间「%@」？</translation>
    </message>
    <message numerus="yes">
        <source>这个空间的 %lld 张卡片、分组与画布布局将被删除；文件本身不会被移动或删除。</source>
        <translation>
            <numerusform>这个空间的 %lld 张卡片、分组与画布布局将被删除；文件本身不会被移动或删除。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件同时在其他空间使用，它们的理解与卡片将保留。</source>
        <translation>
            <numerusform>%lld 个文件同时在其他空间使用，它们的理解与卡片将保留。</numerusform>
        </translation>
    </message>
    <message>
        <source>%@——%@</source>
        <translation>%@——%@</translation>
    </message>
    <message>
        <source>移除未完成</source>
        <translation>移除未完成</translation>
    </message>
    <message>
        <source>本次操作未作任何更改。</source>
        <translation>本次操作未作任何更改。</translation>
    </message>
    <message numerus="yes">
        <source>删除 %lld 项（移入废纸篓）?</source>
        <translation>
            <numerusform>删除 %lld 项（移入回收站）?</numerusform>
        </translation>
    </message>
    <message>
        <source>文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。</source>
        <translation>文件本体移入回收站，可用「撤销」还原；卡片随之从画布消失。不支持回收站的卷（部分外接盘/网络盘）会报错，不会直接删除。</translation>
    </message>
    <message numerus="yes">
        <source>文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。其中有文件同时存在于其他工作空间——那里的 %lld 张卡片也会一并消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。</source>
        <translation>
            <numerusform>文件本体移入回收站，可用「撤销」还原；卡片随之从画布消失。其中有文件同时存在于其他工作空间——那里的 %lld 张卡片也会一并消失。不支持回收站的卷（部分外接盘/网络盘）会报错，不会直接删除。</numerusform>
        </translation>
    </message>
    <message>
        <source>解散「%@」?</source>
        <translation>解散「%@」?</translation>
    </message>
    <message numerus="yes">
        <source>从此空间移除「%@」(%lld 项)?</source>
        <translation>
            <numerusform>从此空间移除「%@」(%lld 项)?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>组内 %lld 张卡一并移出本空间，不会删除真实文件（其他空间的卡不受影响）。</source>
        <translation>
            <numerusform>组内 %lld 张卡一并移出本空间，不会删除真实文件（其他空间的卡不受影响）。</numerusform>
        </translation>
    </message>
    <message>
        <source>重命名组</source>
        <translation>重命名组</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>移到回收站</translation>
    </message>
    <message>
        <source>解散组</source>
        <translation>解散组</translation>
    </message>
    <message>
        <source>移除整组</source>
        <translation>移除整组</translation>
    </message>
    <message>
        <source>成员将变为未归类，不会删除文件。</source>
        <translation>成员将变为未归类，不会删除文件。</translation>
    </message>
    <message numerus="yes">
        <source>用 %1$@ 打开 %2$lld 个文件？</source>
        <translation>
            <numerusform>用 %1$@ 打开 %2$lld 个文件？</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>打开 %lld 个文件</source>
        <translation>
            <numerusform>打开 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>这会在 %@ 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。</source>
        <translation>这会在 %@ 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。</translation>
    </message>
    <message numerus="yes">
        <source>发现 %lld 个新文件</source>
        <translation>
            <numerusform>发现 %lld 个新文件</numerusform>
        </translation>
    </message>
    <message>
        <source>加入</source>
        <translation>加入</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>查看</translation>
    </message>
    <message>
        <source>在新建议里逐个选择是否加入</source>
        <translation>在新建议里逐个选择是否加入</translation>
    </message>
    <message>
        <source>只收起通知；文件仍在新建议里等你处理</source>
        <translation>只收起通知；文件仍在新建议里等你处理</translation>
    </message>
    <message>
        <source>文件夹太大，只扫了一部分</source>
        <translation>文件夹太大，只扫了一部分</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>先完成或关闭当前移动结果，再撤销</source>
        <translation>先完成或关闭当前移动结果，再撤销</translation>
    </message>
    <message>
        <source>撤销这次移动</source>
        <translation>撤销这次移动</translation>
    </message>
    <message numerus="yes">
        <source>%lld 项未能还原（原位可能被占用）</source>
        <translation>
            <numerusform>%lld 项未能还原（原位可能被占用）</numerusform>
        </translation>
    </message>
    <message>
        <source>AI 正在生成简介…</source>
        <translation>AI 正在生成简介…</translation>
    </message>
    <message>
        <source>生成失败</source>
        <translation>生成失败</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>先完成或关闭当前移动结果，再重试</source>
        <translation>先完成或关闭当前移动结果，再重试</translation>
    </message>
    <message>
        <source>重试还原失败项</source>
        <translation>重试还原失败项</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %lld 项</source>
        <translation>
            <numerusform>已复制 %lld 项</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已移动 %lld 项</source>
        <translation>
            <numerusform>已移动 %lld 项</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已把 %lld 项移到废纸篓</source>
        <translation>
            <numerusform>已把 %lld 项移到回收站</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 项无法移入废纸篓（该卷可能不支持）</source>
        <translation>
            <numerusform>%lld 项无法移入回收站（该卷可能不支持）</numerusform>
        </translation>
    </message>
    <message>
        <source>%1$@；%2$@</source>
        <translation>%1$@；%2$@</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件夹</source>
        <translation>
            <numerusform>%lld 个文件夹</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已忽略 %lld 个文件</source>
        <translation>
            <numerusform>已忽略 %lld 个文件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已忽略 %lld 个文件夹</source>
        <translation>
            <numerusform>已忽略 %lld 个文件夹</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件</source>
        <translation>
            <numerusform>%lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>撤销这批忽略，文件回到审阅收件箱</source>
        <translation>撤销这批忽略，文件回到审阅收件箱</translation>
    </message>
    <message>
        <source>撤销未完成——忽略仍生效，可重试</source>
        <translation>撤销未完成——忽略仍生效，可重试</translation>
    </message>
    <message>
        <source>收起回执；之后可在空间设置的「已忽略」中解除</source>
        <translation>收起回执；之后可在空间设置的「已忽略」中解除</translation>
    </message>
    <message numerus="yes">
        <source>已导出 %lld 项</source>
        <translation>
            <numerusform>已导出 %lld 项</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已导出 %1$lld 个到 %2$@</source>
        <translation>
            <numerusform>已导出 %1$lld 个到 %2$@</numerusform>
        </translation>
    </message>
    <message>
        <source>在 Finder 中显示</source>
        <translation>在文件管理器中显示</translation>
    </message>
    <message>
        <source>正在打开空间…</source>
        <translation>正在打开空间…</translation>
    </message>
    <message>
        <source>移入废纸篓没有完成</source>
        <translation>移入回收站没有完成</translation>
    </message>
    <message>
        <source>导出没有完成</source>
        <translation>导出没有完成</translation>
    </message>
    <message numerus="yes">
        <source>%lld 项未能导出</source>
        <translation>
            <numerusform>%lld 项未能导出</numerusform>
        </translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>试试整理（⇧⌘O）——AI 先给提议，不会直接动文件</source>
        <translation>试试整理（Shift+Ctrl+O）——AI 先给提议，不会直接动文件</translation>
    </message>
    <message>
        <source>正在保存拖入的文件…</source>
        <translation>正在保存拖入的文件…</translation>
    </message>
    <message>
        <source>整理审阅进行中：先应用或关闭审阅栏</source>
        <translation>整理审阅进行中：先应用或关闭审阅栏</translation>
    </message>
    <message>
        <source>自动排列</source>
        <translation>自动排列</translation>
    </message>
    <message>
        <source>无法从废纸篓找回「%@」，请在 Finder 的废纸篓里手动放回原位</source>
        <translation>无法从回收站找回「%@」，请在文件管理器的回收站里手动放回原位</translation>
    </message>
    <message>
        <source>归档失败，空间保持原样</source>
        <translation>归档失败，空间保持原样</translation>
    </message>
    <message>
        <source>组内排列</source>
        <translation>组内排列</translation>
    </message>
    <message>
        <source>恢复自动大小</source>
        <translation>恢复自动大小</translation>
    </message>
    <message>
        <source>调整组框大小</source>
        <translation>调整组框大小</translation>
    </message>
    <message>
        <source>组内调序</source>
        <translation>组内调序</translation>
    </message>
    <message>
        <source>已归档空间</source>
        <translation>已归档空间</translation>
    </message>
    <message>
        <source>归档于 %@</source>
        <translation>归档于 %@</translation>
    </message>
    <message>
        <source>撤销未完成——空间保持封存</source>
        <translation>撤销未完成——空间保持封存</translation>
    </message>
    <message>
        <source>解封未完成——空间保持封存</source>
        <translation>解封未完成——空间保持封存</translation>
    </message>
    <message>
        <source>还没有归档的空间</source>
        <translation>还没有归档的空间</translation>
    </message>
    <message>
        <source>空间封存后会出现在这里，可随时解封找回</source>
        <translation>空间封存后会出现在这里，可随时解封找回</translation>
    </message>
    <message>
        <source>撤销移动</source>
        <translation>撤销移动</translation>
    </message>
    <message>
        <source>把上次移动的文件搬回原处并取消归档</source>
        <translation>把上次移动的文件搬回原处并取消归档</translation>
    </message>
    <message>
        <source>取消归档</source>
        <translation>取消归档</translation>
    </message>
    <message>
        <source>恢复编辑，文件不动</source>
        <translation>恢复编辑，文件不动</translation>
    </message>
    <message>
        <source>移除…</source>
        <translation>移除…</translation>
    </message>
    <message>
        <source>删除这个空间的画布与记录（不动文件），需确认</source>
        <translation>删除这个空间的画布与记录（不动文件），需确认</translation>
    </message>
    <message>
        <source>移除空间</source>
        <translation>移除空间</translation>
    </message>
    <message>
        <source>这个空间的画布记录将被删除；文件本身不会被移动或删除。</source>
        <translation>这个空间的画布记录将被删除；文件本身不会被移动或删除。</translation>
    </message>
    <message>
        <source>该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。</source>
        <translation>该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。</translation>
    </message>
    <message>
        <source>此操作无法恢复。</source>
        <translation>此操作无法恢复。</translation>
    </message>
    <message>
        <source>添加文件…</source>
        <translation>添加文件…</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>添加文件夹…</translation>
    </message>
    <message>
        <source>无法为导出的卡片确定子文件夹名称，未导出任何文件。</source>
        <translation>无法为导出的卡片确定子文件夹名称，未导出任何文件。</translation>
    </message>
    <message>
        <source>重命名没有完成，未改名的文件留在提案里，可重试或取消</source>
        <translation>重命名没有完成，未改名的文件留在提案里，可重试或取消</translation>
    </message>
    <message>
        <source>空间数据暂时无法写入，命令已取消，请稍后重试</source>
        <translation>空间数据暂时无法写入，命令已取消，请稍后重试</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>属性</translation>
    </message>
    <message>
        <source>这是提议，还没动你的文件——逐组检查后再应用</source>
        <translation>这是提议，还没动你的文件——逐组检查后再应用</translation>
    </message>
    <message>
        <source>已完成。改动随时可在操作历史中撤销</source>
        <translation>已完成。改动随时可在操作历史中撤销</translation>
    </message>
    <message>
        <source>设为目标文件夹</source>
        <translation>设为目标文件夹</translation>
    </message>
    <message>
        <source>本次仅按列去向移动，关联文件不会自动随行。</source>
        <translation>本次仅按列去向移动，关联文件不会自动随行。</translation>
    </message>
    <message>
        <source>已经在这个文件夹，跳过</source>
        <translation>已经在这个文件夹，跳过</translation>
    </message>
    <message>
        <source>从</source>
        <translation>从</translation>
    </message>
    <message>
        <source>到</source>
        <translation>到</translation>
    </message>
    <message>
        <source>移动文件</source>
        <translation>移动文件</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>1 选文件夹</source>
        <translation>1 选文件夹</translation>
    </message>
    <message>
        <source>2 确认</source>
        <translation>2 确认</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个实际文件</source>
        <translation>
            <numerusform>%lld 个实际文件</numerusform>
        </translation>
    </message>
    <message>
        <source>所选文件</source>
        <translation>所选文件</translation>
    </message>
    <message>
        <source>范围</source>
        <translation>范围</translation>
    </message>
    <message numerus="yes">
        <source>已选 %lld 项</source>
        <translation>
            <numerusform>已选 %lld 项</numerusform>
        </translation>
    </message>
    <message>
        <source>只这一列</source>
        <translation>只这一列</translation>
    </message>
    <message>
        <source>整个框架</source>
        <translation>整个框架</translation>
    </message>
    <message>
        <source>重复选中的组和成员已合并，每个文件只移动一次。</source>
        <translation>重复选中的组和成员已合并，每个文件只移动一次。</translation>
    </message>
    <message>
        <source>查看哪些文件</source>
        <translation>查看哪些文件</translation>
    </message>
    <message>
        <source>移到哪里</source>
        <translation>移到哪里</translation>
    </message>
    <message>
        <source>各组各自的文件夹</source>
        <translation>各组各自的文件夹</translation>
    </message>
    <message>
        <source>都移到同一个文件夹</source>
        <translation>都移到同一个文件夹</translation>
    </message>
    <message>
        <source>每个组各建一个文件夹</source>
        <translation>每个组各建一个文件夹</translation>
    </message>
    <message>
        <source>只对这次移动有效，组和阶段记住的文件夹不变。</source>
        <translation>只对这次移动有效，组和阶段记住的文件夹不变。</translation>
    </message>
    <message>
        <source>已有去向已预填。框架和列名不生成文件夹；没有去向的文件会跳过。</source>
        <translation>已有去向已预填。框架和列名不生成文件夹；没有去向的文件会跳过。</translation>
    </message>
    <message>
        <source>这里还没有文件。可返回选择其他内容。</source>
        <translation>这里还没有文件。可返回选择其他内容。</translation>
    </message>
    <message>
        <source>这次不移</source>
        <translation>这次不移</translation>
    </message>
    <message>
        <source>没选，这次不移</source>
        <translation>没选，这次不移</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>选择文件夹</translation>
    </message>
    <message>
        <source>以后也移到这个文件夹</source>
        <translation>以后也移到这个文件夹</translation>
    </message>
    <message>
        <source>确认下面的真实路径。画布分组和阶段保持不变。</source>
        <translation>确认下面的真实路径。画布分组和阶段保持不变。</translation>
    </message>
    <message>
        <source>选区含相关文件。本次仅移动选中范围，各文件保持预览中的去向。</source>
        <translation>选区含相关文件。本次仅移动选中范围，各文件保持预览中的去向。</translation>
    </message>
    <message>
        <source>没有需要移动的文件。请返回调整去向或范围。</source>
        <translation>没有需要移动的文件。请返回调整去向或范围。</translation>
    </message>
    <message>
        <source>文件夹不可写，跳过</source>
        <translation>文件夹不可写，跳过</translation>
    </message>
    <message>
        <source>同名，按你的选择跳过</source>
        <translation>同名，按你的选择跳过</translation>
    </message>
    <message>
        <source>没选文件夹</source>
        <translation>没选文件夹</translation>
    </message>
    <message>
        <source>原文件不可用，暂不移动</source>
        <translation>原文件不可用，暂不移动</translation>
    </message>
    <message>
        <source>遇到同名</source>
        <translation>遇到同名</translation>
    </message>
    <message>
        <source>原目标文件将先移入废纸篓。</source>
        <translation>原目标文件将先移入回收站。</translation>
    </message>
    <message>
        <source>会新建这个文件夹</source>
        <translation>会新建这个文件夹</translation>
    </message>
    <message numerus="yes">
        <source>已移动 %lld 个文件</source>
        <translation>
            <numerusform>已移动 %lld 个文件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件未移动</source>
        <translation>
            <numerusform>%lld 个文件未移动</numerusform>
        </translation>
    </message>
    <message>
        <source>画布中的位置、分组和阶段保持不变。</source>
        <translation>画布中的位置、分组和阶段保持不变。</translation>
    </message>
    <message>
        <source>部分文件未能撤回，可重试撤销。</source>
        <translation>部分文件未能撤回，可重试撤销。</translation>
    </message>
    <message>
        <source>查看已移动文件</source>
        <translation>查看已移动文件</translation>
    </message>
    <message>
        <source>下一步只预览，不会立即移动文件。</source>
        <translation>下一步只预览，不会立即移动文件。</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>预览</translation>
    </message>
    <message>
        <source>执行后可撤销本次移动。</source>
        <translation>执行后可撤销本次移动。</translation>
    </message>
    <message>
        <source>上一步</source>
        <translation>上一步</translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 个文件</source>
        <translation>
            <numerusform>移动 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>移动文件…</source>
        <translation>移动文件…</translation>
    </message>
    <message>
        <source>选文件夹，移动前先预览</source>
        <translation>选文件夹，移动前先预览</translation>
    </message>
    <message>
        <source>先完成或关闭当前操作</source>
        <translation>先完成或关闭当前操作</translation>
    </message>
    <message>
        <source>零字节</source>
        <translation>零字节</translation>
    </message>
    <message numerus="yes">
        <source>%lld 字节</source>
        <translation>
            <numerusform>%lld 字节</numerusform>
        </translation>
    </message>
    <message>
        <source>直接文件</source>
        <translation>直接文件</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>历史</translation>
    </message>
    <message>
        <source>收起历史</source>
        <translation>收起历史</translation>
    </message>
    <message>
        <source>还没有操作</source>
        <translation>还没有操作</translation>
    </message>
    <message>
        <source>在画布上建组、移卡或完成文件操作，记录会出现在这里</source>
        <translation>在画布上建组、移卡或完成文件操作，记录会出现在这里</translation>
    </message>
    <message>
        <source>已改动文件</source>
        <translation>已改动文件</translation>
    </message>
    <message>
        <source>已改动文件，撤销画布不会撤销它</source>
        <translation>已改动文件，撤销画布不会撤销它</translation>
    </message>
    <message>
        <source>%1$@，%2$@，已改动文件</source>
        <translation>%1$@，%2$@，已改动文件</translation>
    </message>
    <message>
        <source>起点</source>
        <translation>起点</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>当前</translation>
    </message>
    <message>
        <source>前进到这一步</source>
        <translation>前进到这一步</translation>
    </message>
    <message>
        <source>退回这一步</source>
        <translation>退回这一步</translation>
    </message>
    <message>
        <source>退回到起点</source>
        <translation>退回到起点</translation>
    </message>
    <message>
        <source>%@，当前</source>
        <translation>%@，当前</translation>
    </message>
    <message>
        <source>还没有可用的文本模型：到「设置 › AI」里配一个</source>
        <translation>还没有可用的文本模型：到「设置 › AI」里配一个</translation>
    </message>
    <message>
        <source>按类型</source>
        <translation>按类型</translation>
    </message>
    <message>
        <source>按扩展名</source>
        <translation>按扩展名</translation>
    </message>
    <message>
        <source>按修改日期</source>
        <translation>按修改日期</translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张散卡放进组</source>
        <translation>
            <numerusform>把 %lld 张散卡放进组</numerusform>
        </translation>
    </message>
    <message>
        <source>放进组</source>
        <translation>放进组</translation>
    </message>
    <message>
        <source>没有别的空间</source>
        <translation>没有别的空间</translation>
    </message>
    <message>
        <source>复制到空间</source>
        <translation>复制到空间</translation>
    </message>
    <message>
        <source>移到空间</source>
        <translation>移到空间</translation>
    </message>
    <message>
        <source>这张卡没有可改动的文件实体</source>
        <translation>这张卡没有可改动的文件实体</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>收起预览</source>
        <translation>收起预览</translation>
    </message>
    <message>
        <source>展开预览</source>
        <translation>展开预览</translation>
    </message>
    <message>
        <source>恢复成卡片</source>
        <translation>恢复成卡片</translation>
    </message>
    <message>
        <source>放大看内容</source>
        <translation>放大看内容</translation>
    </message>
    <message>
        <source>已经在组里</source>
        <translation>已经在组里</translation>
    </message>
    <message>
        <source>放进最合适的已有组，不改组</source>
        <translation>放进最合适的已有组，不改组</translation>
    </message>
    <message>
        <source>放进已有组</source>
        <translation>放进已有组</translation>
    </message>
    <message>
        <source>重命名…</source>
        <translation>重命名…</translation>
    </message>
    <message>
        <source>AI 按内容起新名，改之前你先看</source>
        <translation>AI 按内容起新名，改之前你先看</translation>
    </message>
    <message>
        <source>AI 重命名</source>
        <translation>AI 重命名</translation>
    </message>
    <message>
        <source>关联到…</source>
        <translation>关联到…</translation>
    </message>
    <message>
        <source>再点一张卡，把两者关联起来</source>
        <translation>再点一张卡，把两者关联起来</translation>
    </message>
    <message>
        <source>移出空间</source>
        <translation>移出空间</translation>
    </message>
    <message>
        <source>移到文件夹…</source>
        <translation>移到文件夹…</translation>
    </message>
    <message>
        <source>并排查看内容，不会改动文件</source>
        <translation>并排查看内容，不会改动文件</translation>
    </message>
    <message numerus="yes">
        <source>并排对比（最多 %lld 项）</source>
        <translation>
            <numerusform>并排对比（最多 %lld 项）</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 个预览</source>
        <translation>
            <numerusform>收起 %lld 个预览</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 个预览</source>
        <translation>
            <numerusform>展开 %lld 个预览</numerusform>
        </translation>
    </message>
    <message>
        <source>对齐与分布</source>
        <translation>对齐与分布</translation>
    </message>
    <message>
        <source>成组</source>
        <translation>成组</translation>
    </message>
    <message>
        <source>把所选合成一个组</source>
        <translation>把所选合成一个组</translation>
    </message>
    <message>
        <source>成组并起名</source>
        <translation>成组并起名</translation>
    </message>
    <message>
        <source>把所选放进一个流程框架</source>
        <translation>把所选放进一个流程框架</translation>
    </message>
    <message>
        <source>移到组</source>
        <translation>移到组</translation>
    </message>
    <message>
        <source>所选都已经在组里</source>
        <translation>所选都已经在组里</translation>
    </message>
    <message>
        <source>把所选散卡放进最合适的已有组</source>
        <translation>把所选散卡放进最合适的已有组</translation>
    </message>
    <message>
        <source>AI 分组</source>
        <translation>AI 分组</translation>
    </message>
    <message>
        <source>AI 按主题分成几组，你看过再应用</source>
        <translation>AI 按主题分成几组，你看过再应用</translation>
    </message>
    <message>
        <source>按类型或日期把所选分成几组</source>
        <translation>按类型或日期把所选分成几组</translation>
    </message>
    <message>
        <source>批量重命名…</source>
        <translation>批量重命名…</translation>
    </message>
    <message>
        <source>这个组还是空的</source>
        <translation>这个组还是空的</translation>
    </message>
    <message>
        <source>子组不能再拆分，先把它移出来</source>
        <translation>子组不能再拆分，先把它移出来</translation>
    </message>
    <message>
        <source>AI 按组里的文件起名</source>
        <translation>AI 按组里的文件起名</translation>
    </message>
    <message>
        <source>AI 按内容拆成子组，你看过再应用</source>
        <translation>AI 按内容拆成子组，你看过再应用</translation>
    </message>
    <message>
        <source>AI 拆分此组</source>
        <translation>AI 拆分此组</translation>
    </message>
    <message>
        <source>按类型或日期拆成子组</source>
        <translation>按类型或日期拆成子组</translation>
    </message>
    <message>
        <source>框架之间暂不能互转</source>
        <translation>框架之间暂不能互转</translation>
    </message>
    <message>
        <source>框架还是空的</source>
        <translation>框架还是空的</translation>
    </message>
    <message>
        <source>去掉阶段列，变回普通组，文件不动</source>
        <translation>去掉阶段列，变回普通组，文件不动</translation>
    </message>
    <message>
        <source>普通组</source>
        <translation>普通组</translation>
    </message>
    <message>
        <source>文件移到文件夹…</source>
        <translation>文件移到文件夹…</translation>
    </message>
    <message>
        <source>整组移出空间</source>
        <translation>整组移出空间</translation>
    </message>
    <message>
        <source>文件移到废纸篓</source>
        <translation>文件移到回收站</translation>
    </message>
    <message>
        <source>新建一个空的日历框架</source>
        <translation>新建一个空的日历框架</translation>
    </message>
    <message>
        <source>新建一个空的流程框架</source>
        <translation>新建一个空的流程框架</translation>
    </message>
    <message>
        <source>让 AI 整理整个空间，先给方案</source>
        <translation>让 AI 整理整个空间，先给方案</translation>
    </message>
    <message>
        <source>这个空间还没有文件</source>
        <translation>这个空间还没有文件</translation>
    </message>
    <message>
        <source>按类型或日期把空间分成组</source>
        <translation>按类型或日期把空间分成组</translation>
    </message>
    <message>
        <source>没有散卡</source>
        <translation>没有散卡</translation>
    </message>
    <message>
        <source>把散卡放进最合适的已有组，不改组</source>
        <translation>把散卡放进最合适的已有组，不改组</translation>
    </message>
    <message>
        <source>在默认文件夹新建文件并打开</source>
        <translation>在默认文件夹新建文件并打开</translation>
    </message>
    <message>
        <source>恢复组位置</source>
        <translation>恢复组位置</translation>
    </message>
    <message>
        <source>没有收起的组</source>
        <translation>没有收起的组</translation>
    </message>
    <message>
        <source>收起全部组</source>
        <translation>收起全部组</translation>
    </message>
    <message>
        <source>没有可收起的组</source>
        <translation>没有可收起的组</translation>
    </message>
    <message>
        <source>缩略图方式的组里不能对齐或分布</source>
        <translation>缩略图方式的组里不能对齐或分布</translation>
    </message>
    <message>
        <source>更改目标文件夹…</source>
        <translation>更改目标文件夹…</translation>
    </message>
    <message>
        <source>不移动此组文件</source>
        <translation>不移动此组文件</translation>
    </message>
    <message>
        <source>移到这里</source>
        <translation>移到这里</translation>
    </message>
    <message>
        <source>选一个文件夹，移动前会让你确认，可撤销</source>
        <translation>选一个文件夹，移动前会让你确认，可撤销</translation>
    </message>
    <message>
        <source>动词·拆分</source>
        <translation>拆分</translation>
    </message>
    <message>
        <source>转换为</source>
        <translation>转换为</translation>
    </message>
    <message>
        <source>新建框架</source>
        <translation>新建框架</translation>
    </message>
    <message>
        <source>新建文件</source>
        <translation>新建文件</translation>
    </message>
    <message>
        <source>其他空间</source>
        <translation>其他空间</translation>
    </message>
    <message>
        <source>按规则整理</source>
        <translation>按规则整理</translation>
    </message>
    <message>
        <source>按规则分组</source>
        <translation>按规则分组</translation>
    </message>
    <message>
        <source>按规则拆分</source>
        <translation>按规则拆分</translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation>Markdown</translation>
    </message>
    <message>
        <source>文本文件</source>
        <translation>文本文件</translation>
    </message>
    <message>
        <source>紧凑</source>
        <translation>紧凑</translation>
    </message>
    <message>
        <source>按名称</source>
        <translation>按名称</translation>
    </message>
    <message>
        <source>移到</source>
        <translation>移到</translation>
    </message>
    <message>
        <source>复制到</source>
        <translation>复制到</translation>
    </message>
    <message numerus="yes">
        <source>至少选中 %lld 张卡片</source>
        <translation>
            <numerusform>至少选中 %lld 张卡片</numerusform>
        </translation>
    </message>
    <message>
        <source>显示方式</source>
        <translation>显示方式</translation>
    </message>
    <message>
        <source>无法预览此文档</source>
        <translation>无法预览此文档</translation>
    </message>
    <message>
        <source>缩小预览</source>
        <translation>缩小预览</translation>
    </message>
    <message>
        <source>预览缩放</source>
        <translation>预览缩放</translation>
    </message>
    <message>
        <source>放大预览</source>
        <translation>放大预览</translation>
    </message>
    <message>
        <source>适合宽度</source>
        <translation>适合宽度</translation>
    </message>
    <message>
        <source>适合整页</source>
        <translation>适合整页</translation>
    </message>
    <message>
        <source>实际大小</source>
        <translation>实际大小</translation>
    </message>
    <message>
        <source>返回文件列表</source>
        <translation>返回文件列表</translation>
    </message>
    <message>
        <source>上一个文件</source>
        <translation>上一个文件</translation>
    </message>
    <message>
        <source>下一个文件</source>
        <translation>下一个文件</translation>
    </message>
    <message>
        <source>卡片</source>
        <translation>卡片</translation>
    </message>
    <message>
        <source>%@，已撤销</source>
        <translation>%@，已撤销</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>快捷键</translation>
    </message>
    <message>
        <source>浏览内容</source>
        <translation>浏览内容</translation>
    </message>
    <message>
        <source>返回 %@</source>
        <translation>返回 %@</translation>
    </message>
    <message>
        <source>在画布展开</source>
        <translation>在画布展开</translation>
    </message>
    <message>
        <source>拖到画布可移出本组 · ⌥ 拖添加引用</source>
        <translation>拖到画布可移出本组 · Ctrl+ 拖添加引用</translation>
    </message>
    <message>
        <source>把所选放进一个日历框架</source>
        <translation>把所选放进一个日历框架</translation>
    </message>
    <message>
        <source>上一单的结果页还开着：先关掉它</source>
        <translation>上一单的结果页还开着：先关掉它</translation>
    </message>
    <message>
        <source>有动作正在进行：先完成或撤销它</source>
        <translation>有动作正在进行：先完成或撤销它</translation>
    </message>
    <message>
        <source>整理正在进行中</source>
        <translation>整理正在进行中</translation>
    </message>
    <message>
        <source>已有整理方案在审阅栏待确认，先应用或取消它</source>
        <translation>已有整理方案在审阅栏待确认，先应用或取消它</translation>
    </message>
    <message>
        <source>上一次重命名失败了：先关掉错误提示再重试</source>
        <translation>上一次重命名失败了：先关掉错误提示再重试</translation>
    </message>
    <message numerus="yes">
        <source>%lld 张散卡可以放进组</source>
        <translation>
            <numerusform>%lld 张散卡可以放进组</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>批量重命名 · 选中 %lld 项</source>
        <translation>
            <numerusform>批量重命名 · 选中 %lld 项</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>待放进组 (%lld)</source>
        <translation>
            <numerusform>待放进组 (%lld)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>新文件 · 待加入 (%lld)</source>
        <translation>
            <numerusform>新文件 · 待加入 (%lld)</numerusform>
        </translation>
    </message>
    <message>
        <source>忽略这些</source>
        <translation>忽略这些</translation>
    </message>
    <message>
        <source>全部加入</source>
        <translation>全部加入</translation>
    </message>
    <message>
        <source>全部忽略</source>
        <translation>全部忽略</translation>
    </message>
    <message>
        <source>全部放进组</source>
        <translation>全部放进组</translation>
    </message>
    <message>
        <source>新文件</source>
        <translation>新文件</translation>
    </message>
    <message>
        <source>正在加入…</source>
        <translation>正在加入…</translation>
    </message>
    <message>
        <source>正在纳入 %lld/%lld 个文件…</source>
        <translation>正在纳入 %lld/%lld 个文件…</translation>
    </message>
    <message numerus="yes">
        <source>正在写入 %lld 张卡片，稍等</source>
        <translation>
            <numerusform>正在写入 %lld 张卡片，稍等</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个组</source>
        <translation>
            <numerusform>%lld 个组</numerusform>
        </translation>
    </message>
    <message>
        <source>图片</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>文档</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>视频</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>音频</translation>
    </message>
    <message>
        <source>安装包</source>
        <translation>安装包</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>压缩包</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>其他</translation>
    </message>
    <message numerus="yes">
        <source>另 %lld 类</source>
        <translation>
            <numerusform>另 %lld 类</numerusform>
        </translation>
    </message>
    <message>
        <source>同源文件 · %@</source>
        <translation>同源文件 · %@</translation>
    </message>
    <message numerus="yes">
        <source>%@ · %lld 个成员</source>
        <translation>
            <numerusform>%@ · %lld 个成员</numerusform>
        </translation>
    </message>
    <message>
        <source>相关文件，手动关联，%@</source>
        <translation>相关文件，手动关联，%@</translation>
    </message>
    <message>
        <source>%@，标签%@</source>
        <translation>%@，标签%@</translation>
    </message>
    <message>
        <source>无方向</source>
        <translation>无方向</translation>
    </message>
    <message>
        <source>由当前文件指向该文件</source>
        <translation>由当前文件指向该文件</translation>
    </message>
    <message>
        <source>由该文件指向当前文件</source>
        <translation>由该文件指向当前文件</translation>
    </message>
    <message>
        <source>相关文件，%@，已确认</source>
        <translation>相关文件，%@，已确认</translation>
    </message>
    <message>
        <source>相关文件，%@</source>
        <translation>相关文件，%@</translation>
    </message>
    <message numerus="yes">
        <source>还有 %lld 条手动关联</source>
        <translation>
            <numerusform>还有 %lld 条手动关联</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有 %lld 组相关文件</source>
        <translation>
            <numerusform>还有 %lld 组相关文件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有 %lld 个 AI 发现</source>
        <translation>
            <numerusform>还有 %lld 个 AI 发现</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>AI 发现 %lld 个可能相关</source>
        <translation>
            <numerusform>AI 发现 %lld 个可能相关</numerusform>
        </translation>
    </message>
    <message>
        <source>AI 发现 · 你确认于 %@</source>
        <translation>AI 发现 · 你确认于 %@</translation>
    </message>
    <message>
        <source>↳ 落盘 %@（自动避让重名）</source>
        <translation>↳ 落盘 %@（自动避让重名）</translation>
    </message>
    <message>
        <source>↳ 落盘 %@</source>
        <translation>↳ 落盘 %@</translation>
    </message>
    <message numerus="yes">
        <source>重命名提案 · %lld 项</source>
        <translation>
            <numerusform>重命名提案 · %lld 项</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>跳过 %lld 个（保留原名）</source>
        <translation>
            <numerusform>跳过 %lld 个（保留原名）</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个重命名失败（目标被占用 / 源已移动）——已成功的已改名，可重试或取消</source>
        <translation>
            <numerusform>%lld 个重命名失败（目标被占用 / 源已移动）——已成功的已改名，可重试或取消</numerusform>
        </translation>
    </message>
    <message>
        <source>%1$@ (%2$lld)</source>
        <translation>%1$@ (%2$lld)</translation>
    </message>
    <message numerus="yes">
        <source>另有 %lld 张散卡没找到合适的组，留在画布上</source>
        <translation>
            <numerusform>另有 %lld 张散卡没找到合适的组，留在画布上</numerusform>
        </translation>
    </message>
    <message>
        <source>定位组%@，%lld 个文件</source>
        <translation>定位组%@，%lld 个文件</translation>
    </message>
    <message>
        <source>重复</source>
        <translation>重复</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>版本</translation>
    </message>
    <message>
        <source>配套</source>
        <translation>配套</translation>
    </message>
    <message>
        <source>同来源</source>
        <translation>同来源</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>关联的文件</source>
        <translation>关联的文件</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>标签</translation>
    </message>
    <message>
        <source>写一句这是什么关系（可不填）</source>
        <translation>写一句这是什么关系（可不填）</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>删除关联</source>
        <translation>删除关联</translation>
    </message>
    <message>
        <source>文件信息</source>
        <translation>文件信息</translation>
    </message>
    <message>
        <source>创建时间</source>
        <translation>创建时间</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>修改时间</translation>
    </message>
    <message>
        <source>相关文件</source>
        <translation>相关文件</translation>
    </message>
    <message>
        <source>最后已知路径</source>
        <translation>最后已知路径</translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation>文件路径</translation>
    </message>
    <message>
        <source>读取中…</source>
        <translation>读取中…</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>已归档 · 只读</source>
        <translation>已归档 · 只读</translation>
    </message>
    <message>
        <source>取消归档后可以编辑</source>
        <translation>取消归档后可以编辑</translation>
    </message>
    <message>
        <source>新建议</source>
        <translation>新建议</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>详情</translation>
    </message>
    <message>
        <source>关联</source>
        <translation>关联</translation>
    </message>
    <message>
        <source>空间概况</source>
        <translation>空间概况</translation>
    </message>
    <message>
        <source>多选栏·分组</source>
        <translation>分组</translation>
    </message>
    <message>
        <source>多选栏·文件</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>摘要</source>
        <translation>摘要</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>成员</source>
        <translation>成员</translation>
    </message>
    <message>
        <source>关闭预览</source>
        <translation>关闭预览</translation>
    </message>
    <message>
        <source>放大预览，查看内容</source>
        <translation>放大预览，查看内容</translation>
    </message>
    <message>
        <source>AI 生成 · 改过就不再自动更新</source>
        <translation>AI 生成 · 改过就不再自动更新</translation>
    </message>
    <message>
        <source>加标签，逗号隔开，回车</source>
        <translation>加标签，逗号隔开，回车</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>已展开</translation>
    </message>
    <message>
        <source>已折叠</source>
        <translation>已折叠</translation>
    </message>
    <message>
        <source>按下以折叠</source>
        <translation>按下以折叠</translation>
    </message>
    <message>
        <source>按下以展开</source>
        <translation>按下以展开</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>AI 解读</source>
        <translation>AI 解读</translation>
    </message>
    <message>
        <source>尚未解读</source>
        <translation>尚未解读</translation>
    </message>
    <message>
        <source>解读中…</source>
        <translation>解读中…</translation>
    </message>
    <message>
        <source>用途</source>
        <translation>用途</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>主题</translation>
    </message>
    <message>
        <source>关键信息</source>
        <translation>关键信息</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>尺寸</translation>
    </message>
    <message>
        <source>拍摄</source>
        <translation>拍摄</translation>
    </message>
    <message>
        <source>相机</source>
        <translation>相机</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>时长</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>分辨率</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>艺人</source>
        <translation>艺人</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>专辑</translation>
    </message>
    <message>
        <source>重复文件</source>
        <translation>重复文件</translation>
    </message>
    <message>
        <source>多个版本</source>
        <translation>多个版本</translation>
    </message>
    <message>
        <source>配套文件</source>
        <translation>配套文件</translation>
    </message>
    <message>
        <source>同一来源</source>
        <translation>同一来源</translation>
    </message>
    <message>
        <source>建议未能更新，请重试</source>
        <translation>建议未能更新，请重试</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>筛选</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>已选</translation>
    </message>
    <message>
        <source>点击选中这条关联（画布点亮，可改标签、方向或删除）</source>
        <translation>点击选中这条关联（画布点亮，可改标签、方向或删除）</translation>
    </message>
    <message>
        <source>相关文件·收起</source>
        <translation>相关文件·收起</translation>
    </message>
    <message>
        <source>已确认</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>为什么相关</source>
        <translation>为什么相关</translation>
    </message>
    <message>
        <source>已固定</source>
        <translation>已固定</translation>
    </message>
    <message>
        <source>取消固定</source>
        <translation>取消固定</translation>
    </message>
    <message>
        <source>固定说明</source>
        <translation>固定说明</translation>
    </message>
    <message>
        <source>最近修改</source>
        <translation>最近修改</translation>
    </message>
    <message>
        <source>已在废纸篓</source>
        <translation>已在回收站</translation>
    </message>
    <message>
        <source>在画布上找到</source>
        <translation>在画布上找到</translation>
    </message>
    <message>
        <source>现在无法打开</source>
        <translation>现在无法打开</translation>
    </message>
    <message>
        <source>现在无法预览</source>
        <translation>现在无法预览</translation>
    </message>
    <message>
        <source>收起 AI 发现</source>
        <translation>收起 AI 发现</translation>
    </message>
    <message>
        <source>展开 AI 发现</source>
        <translation>展开 AI 发现</translation>
    </message>
    <message>
        <source>忽略</source>
        <translation>忽略</translation>
    </message>
    <message numerus="yes">
        <source>命中 %lld 张，已在画布高亮</source>
        <translation>
            <numerusform>命中 %lld 张，已在画布高亮</numerusform>
        </translation>
    </message>
    <message>
        <source>命中 0 张</source>
        <translation>命中 0 张</translation>
    </message>
    <message>
        <source>空间设置</source>
        <translation>空间设置</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>空间名称</source>
        <translation>空间名称</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>可以不填</source>
        <translation>可以不填</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>颜色</translation>
    </message>
    <message>
        <source>默认文件夹</source>
        <translation>默认文件夹</translation>
    </message>
    <message>
        <source>监控的文件夹</source>
        <translation>监控的文件夹</translation>
    </message>
    <message>
        <source>监控的文件夹里有新文件时，会提示是否加入</source>
        <translation>监控的文件夹里有新文件时，会提示是否加入</translation>
    </message>
    <message>
        <source>文件类型</source>
        <translation>文件类型</translation>
    </message>
    <message>
        <source>只要这些</source>
        <translation>只要这些</translation>
    </message>
    <message>
        <source>设置未保存。请检查名称并重试。</source>
        <translation>设置未保存。请检查名称并重试。</translation>
    </message>
    <message>
        <source>放弃没保存的文字</source>
        <translation>放弃没保存的文字</translation>
    </message>
    <message>
        <source>改了马上生效</source>
        <translation>改了马上生效</translation>
    </message>
    <message>
        <source>整理后文件默认放这里</source>
        <translation>整理后文件默认放这里</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>停止监控</translation>
    </message>
    <message>
        <source>选择要发现的文件类型，可多选。已有文件不受影响。</source>
        <translation>选择要发现的文件类型，可多选。已有文件不受影响。</translation>
    </message>
    <message>
        <source>文件类型未保存，请重试。</source>
        <translation>文件类型未保存，请重试。</translation>
    </message>
    <message>
        <source>停止监控（已加入的文件不受影响）</source>
        <translation>停止监控（已加入的文件不受影响）</translation>
    </message>
    <message>
        <source>还没有监控的文件夹</source>
        <translation>还没有监控的文件夹</translation>
    </message>
    <message>
        <source>已忽略的文件夹</source>
        <translation>已忽略的文件夹</translation>
    </message>
    <message>
        <source>重新提示这个文件夹的新文件</source>
        <translation>重新提示这个文件夹的新文件</translation>
    </message>
    <message>
        <source>解除未完成——该目录仍处于忽略状态</source>
        <translation>解除未完成——该目录仍处于忽略状态</translation>
    </message>
    <message>
        <source>无法读取已忽略目录——已有规则可能仍在生效，重新打开可重试</source>
        <translation>无法读取已忽略目录——已有规则可能仍在生效，重新打开可重试</translation>
    </message>
    <message>
        <source>基本信息</source>
        <translation>基本信息</translation>
    </message>
    <message>
        <source>已忽略</source>
        <translation>已忽略</translation>
    </message>
    <message>
        <source>已忽略的文件</source>
        <translation>已忽略的文件</translation>
    </message>
    <message>
        <source>重新提示这个文件</source>
        <translation>重新提示这个文件</translation>
    </message>
    <message>
        <source>解除未完成——该文件仍处于忽略状态</source>
        <translation>解除未完成——该文件仍处于忽略状态</translation>
    </message>
    <message>
        <source>无法读取已忽略文件——已有规则可能仍在生效，重新打开可重试</source>
        <translation>无法读取已忽略文件——已有规则可能仍在生效，重新打开可重试</translation>
    </message>
    <message>
        <source>默认文件夹 %@</source>
        <translation>默认文件夹 %@</translation>
    </message>
    <message>
        <source>整理时，组默认移到「默认文件夹/组名」：%@</source>
        <translation>整理时，组默认移到「默认文件夹/组名」：%@</translation>
    </message>
    <message>
        <source>还没有文件夹</source>
        <translation>还没有文件夹</translation>
    </message>
    <message>
        <source>更改…</source>
        <translation>更改…</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>恢复默认</translation>
    </message>
    <message>
        <source>用建空间时的文件夹</source>
        <translation>用建空间时的文件夹</translation>
    </message>
    <message>
        <source>回到建空间时的目录：%@</source>
        <translation>回到建空间时的目录：%@</translation>
    </message>
    <message>
        <source>%1$@ · %2$lld 个文件待移动</source>
        <translation>%1$@ · %2$lld 个文件待移动</translation>
    </message>
    <message>
        <source>新建空间</source>
        <translation>新建空间</translation>
    </message>
    <message>
        <source>新建空间…</source>
        <translation>新建空间…</translation>
    </message>
    <message>
        <source>已归档空间…</source>
        <translation>已归档空间…</translation>
    </message>
    <message>
        <source>无法保存空间顺序，请重试。</source>
        <translation>无法保存空间顺序，请重试。</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>使用中</translation>
    </message>
    <message>
        <source>检查 %lld 个待移动文件</source>
        <translation>检查 %lld 个待移动文件</translation>
    </message>
    <message>
        <source>解封后可检查 %lld 个待移动文件</source>
        <translation>解封后可检查 %lld 个待移动文件</translation>
    </message>
    <message>
        <source>完成当前操作后再检查 %lld 个待移动文件</source>
        <translation>完成当前操作后再检查 %lld 个待移动文件</translation>
    </message>
    <message>
        <source>%1$@ · %2$lld 项</source>
        <translation>%1$@ · %2$lld 项</translation>
    </message>
    <message>
        <source>%lld 待移动</source>
        <translation>%lld 待移动</translation>
    </message>
    <message>
        <source>%lld 项</source>
        <translation>%lld 项</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>设置…</translation>
    </message>
    <message>
        <source>大纲</source>
        <translation>大纲</translation>
    </message>
    <message>
        <source>收起大纲</source>
        <translation>收起大纲</translation>
    </message>
    <message>
        <source>空间里还没有卡片</source>
        <translation>空间里还没有卡片</translation>
    </message>
    <message>
        <source>空间设置…</source>
        <translation>空间设置…</translation>
    </message>
    <message>
        <source>归档</source>
        <translation>归档</translation>
    </message>
    <message>
        <source>移除空间…</source>
        <translation>移除空间…</translation>
    </message>
    <message>
        <source>好</source>
        <translation>好</translation>
    </message>
    <message>
        <source>加入监控</source>
        <translation>加入监控</translation>
    </message>
    <message>
        <source>设为默认文件夹</source>
        <translation>设为默认文件夹</translation>
    </message>
    <message>
        <source>这个空间正在移动文件，请等它结束后再试</source>
        <translation>这个空间正在移动文件，请等它结束后再试</translation>
    </message>
    <message>
        <source>这个空间已归档，不能移动其中的文件</source>
        <translation>这个空间已归档，不能移动其中的文件</translation>
    </message>
    <message>
        <source>数据库正被其他程序占用，请稍后再试</source>
        <translation>数据库正被其他程序占用，请稍后再试</translation>
    </message>
    <message>
        <source>有文件无法移动，请先处理标出的问题</source>
        <translation>有文件无法移动，请先处理标出的问题</translation>
    </message>
    <message>
        <source>文件在检查之后有了变化，请重新检查后再试</source>
        <translation>文件在检查之后有了变化，请重新检查后再试</translation>
    </message>
    <message>
        <source>没有需要移动的文件</source>
        <translation>没有需要移动的文件</translation>
    </message>
    <message>
        <source>操作没有完成，详情已写入日志</source>
        <translation>操作没有完成，详情已写入日志</translation>
    </message>
    <message>
        <source>这个空间的另一项文件操作还在进行，请等它结束后再试</source>
        <translation>这个空间的另一项文件操作还在进行，请等它结束后再试</translation>
    </message>
    <message>
        <source>文件未能完整保存。请检查源文件和保存位置后重试。</source>
        <translation>文件未能完整保存。请检查源文件和保存位置后重试。</translation>
    </message>
    <message>
        <source>外来文件</source>
        <translation>外来文件</translation>
    </message>
    <message>
        <source>从临时目录或缓存拖入的文件会保存独立副本；其他文件保持引用。移除卡片或清空暂存架不会删除副本。</source>
        <translation>从临时目录或缓存拖入的文件会保存独立副本；其他文件保持引用。移除卡片或清空暂存架不会删除副本。</translation>
    </message>
    <message>
        <source>副本存在</source>
        <translation>副本存在</translation>
    </message>
    <message>
        <source>检查已添加的文件…</source>
        <translation>检查已添加的文件…</translation>
    </message>
    <message>
        <source>更改位置仅影响以后的保存。无法识别的来源，可在文件检查中选择保存独立副本。</source>
        <translation>更改位置仅影响以后的保存。无法识别的来源，可在文件检查中选择保存独立副本。</translation>
    </message>
    <message>
        <source>为已添加的文件保存副本</source>
        <translation>为已添加的文件保存副本</translation>
    </message>
    <message>
        <source>保存后，所有空间和暂存架都使用副本，源文件保持原样。未列为风险不代表源文件不会被清理。</source>
        <translation>保存后，所有空间和暂存架都使用副本，源文件保持原样。未列为风险不代表源文件不会被清理。</translation>
    </message>
    <message>
        <source>仅显示临时目录和旧下载导入文件</source>
        <translation>仅显示临时目录和旧下载导入文件</translation>
    </message>
    <message>
        <source>保存副本</source>
        <translation>保存副本</translation>
    </message>
    <message>
        <source>源文件缺失或不可读取，请重新获取</source>
        <translation>源文件缺失或不可读取，请重新获取</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>已保存</translation>
    </message>
    <message>
        <source>没有符合条件的文件</source>
        <translation>没有符合条件的文件</translation>
    </message>
    <message>
        <source>请选择临时目录和缓存之外的保存位置。</source>
        <translation>请选择临时目录和缓存之外的保存位置。</translation>
    </message>
    <message>
        <source>文件或引用已变化，本次未切换到副本。请刷新后重试。</source>
        <translation>文件或引用已变化，本次未切换到副本。请刷新后重试。</translation>
    </message>
    <message>
        <source>文件夹包含链接、替身或不支持的项目，无法保存独立副本。</source>
        <translation>文件夹包含链接、替身或不支持的项目，无法保存独立副本。</translation>
    </message>
    <message>
        <source>此文件有未撤销的文件操作记录，请先处理这些操作，或在访达中另存文件。</source>
        <translation>此文件有未撤销的文件操作记录，请先处理这些操作，或在文件管理器中另存文件。</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>删除阶段</source>
        <translation>删除阶段</translation>
    </message>
    <message>
        <source>阶段</source>
        <translation>阶段</translation>
    </message>
    <message>
        <source>添加阶段</source>
        <translation>添加阶段</translation>
    </message>
    <message>
        <source>日历视图</source>
        <translation>日历视图</translation>
    </message>
    <message>
        <source>拖到日期即可安排，拖回待安排即可取消。</source>
        <translation>拖到日期即可安排，拖回待安排即可取消。</translation>
    </message>
    <message numerus="yes">
        <source>未绑定去向 · %lld 个文件跳过</source>
        <translation>
            <numerusform>未绑定去向 · %lld 个文件跳过</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可移动的文件。可返回绑定去向目录，或为列加入文件。</source>
        <translation>没有可移动的文件。可返回绑定去向目录，或为列加入文件。</translation>
    </message>
    <message>
        <source>无法接收此项目，请先保存到 Finder 后重试</source>
        <translation>无法接收此项目，请先保存到文件管理器后重试</translation>
    </message>
    <message>
        <source>组“%1$@”，%2$lld 项</source>
        <translation>组“%1$@”，%2$lld 项</translation>
    </message>
    <message>
        <source>放回“%@”</source>
        <translation>放回“%@”</translation>
    </message>
    <message>
        <source>放回“%@”（已归档）</source>
        <translation>放回“%@”（已归档）</translation>
    </message>
    <message>
        <source>放回“%@”（整理中）</source>
        <translation>放回“%@”（整理中）</translation>
    </message>
    <message>
        <source>现在无法放回</source>
        <translation>现在无法放回</translation>
    </message>
    <message>
        <source>暂存架</source>
        <translation>暂存架</translation>
    </message>
    <message>
        <source>把文件拖到这里</source>
        <translation>把文件拖到这里</translation>
    </message>
    <message>
        <source>移出暂存架</source>
        <translation>移出暂存架</translation>
    </message>
    <message>
        <source>整组移出暂存架</source>
        <translation>整组移出暂存架</translation>
    </message>
    <message>
        <source>拖到 Finder</source>
        <translation>拖到文件管理器</translation>
    </message>
    <message>
        <source>拖回画布恢复成组</source>
        <translation>拖回画布恢复成组</translation>
    </message>
    <message>
        <source>MIT 及附带声明</source>
        <translation>MIT 及附带声明</translation>
    </message>
    <message>
        <source>BSD 及附带声明</source>
        <translation>BSD 及附带声明</translation>
    </message>
    <message>
        <source>MIT（修改版）</source>
        <translation>MIT（修改版）</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>已是最新版本</translation>
    </message>
    <message>
        <source>发现新版本 %@</source>
        <translation>发现新版本 %@</translation>
    </message>
    <message>
        <source>无法检查更新：%@</source>
        <translation>无法检查更新：%@</translation>
    </message>
    <message>
        <source>未配置更新源</source>
        <translation>未配置更新源</translation>
    </message>
    <message>
        <source>开源许可</source>
        <translation>开源许可</translation>
    </message>
    <message>
        <source>无法读取此许可文本。请重新安装 Zelvo Rozidedor。</source>
        <translation>无法读取此许可文本。请重新安装 Zelvo Rozidedor。</translation>
    </message>
    <message>
        <source>许可原文随应用附带，可离线查看。</source>
        <translation>许可原文随应用附带，可离线查看。</translation>
    </message>
    <message>
        <source>感谢这些开源项目。</source>
        <translation>感谢这些开源项目。</translation>
    </message>
    <message numerus="yes">
        <source>显示全部 %lld 项</source>
        <translation>
            <numerusform>显示全部 %lld 项</numerusform>
        </translation>
    </message>
    <message>
        <source>还没有文件。把卡片拖进来即可。</source>
        <translation>还没有文件。把卡片拖进来即可。</translation>
    </message>
    <message>
        <source>说说这组是什么，AI 整理时会参考</source>
        <translation>说说这组是什么，AI 整理时会参考</translation>
    </message>
    <message>
        <source>简介</source>
        <translation>简介</translation>
    </message>
    <message>
        <source>改过就不再自动更新</source>
        <translation>改过就不再自动更新</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>说明</translation>
    </message>
    <message numerus="yes">
        <source>其他空间 %lld 个文件</source>
        <translation>
            <numerusform>其他空间 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>其他空间没有</source>
        <translation>其他空间没有</translation>
    </message>
    <message>
        <source>搜索中…</source>
        <translation>搜索中…</translation>
    </message>
    <message>
        <source>暂时无法搜索</source>
        <translation>暂时无法搜索</translation>
    </message>
    <message numerus="yes">
        <source>显示全部 %lld 个</source>
        <translation>
            <numerusform>显示全部 %lld 个</numerusform>
        </translation>
    </message>
    <message>
        <source>前往</source>
        <translation>前往</translation>
    </message>
    <message>
        <source>前往「%@」并定位</source>
        <translation>前往「%@」并定位</translation>
    </message>
    <message>
        <source>也在：%@</source>
        <translation>也在：%@</translation>
    </message>
    <message>
        <source>标签：%@</source>
        <translation>标签：%@</translation>
    </message>
    <message>
        <source>实体：%@</source>
        <translation>实体：%@</translation>
    </message>
    <message>
        <source>用途：%@</source>
        <translation>用途：%@</translation>
    </message>
    <message>
        <source>主题：%@</source>
        <translation>主题：%@</translation>
    </message>
    <message>
        <source>摘要：%@</source>
        <translation>摘要：%@</translation>
    </message>
    <message>
        <source>备注：%@</source>
        <translation>备注：%@</translation>
    </message>
    <message>
        <source>↑↓ 选择&#x3000;↩ 前往</source>
        <translation>↑↓ 选择&#x3000;↩ 前往</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>导出全部</source>
        <translation>导出全部</translation>
    </message>
    <message>
        <source>导出所选</source>
        <translation>导出所选</translation>
    </message>
    <message>
        <source>导出当前组</source>
        <translation>导出当前组</translation>
    </message>
    <message>
        <source>正在给散卡找组…</source>
        <translation>正在给散卡找组…</translation>
    </message>
    <message>
        <source>搜索此空间</source>
        <translation>搜索此空间</translation>
    </message>
    <message>
        <source>搜索所有空间</source>
        <translation>搜索所有空间</translation>
    </message>
    <message>
        <source>关闭搜索</source>
        <translation>关闭搜索</translation>
    </message>
    <message>
        <source>隐藏详情</source>
        <translation>隐藏详情</translation>
    </message>
    <message>
        <source>显示详情</source>
        <translation>显示详情</translation>
    </message>
    <message>
        <source>隐藏大纲</source>
        <translation>隐藏大纲</translation>
    </message>
    <message>
        <source>显示大纲</source>
        <translation>显示大纲</translation>
    </message>
    <message>
        <source>隐藏历史</source>
        <translation>隐藏历史</translation>
    </message>
    <message>
        <source>显示历史</source>
        <translation>显示历史</translation>
    </message>
    <message>
        <source>只显示所选的关联</source>
        <translation>只显示所选的关联</translation>
    </message>
    <message>
        <source>显示所有关联</source>
        <translation>显示所有关联</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>菜单</translation>
    </message>
    <message>
        <source>%@菜单</source>
        <translation>%@菜单</translation>
    </message>
    <message>
        <source>双击恢复 100%</source>
        <translation>双击恢复 100%</translation>
    </message>
    <message>
        <source>缩放比例</source>
        <translation>缩放比例</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>缩小</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>放大</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>启动</translation>
    </message>
    <message>
        <source>启动时打开上次的空间</source>
        <translation>启动时打开上次的空间</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>应用</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor</source>
        <translation>Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>开发版</source>
        <translation>开发版</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>在无限画布上让每个文件各归其位</source>
        <translation>在无限画布上让每个文件各归其位</translation>
    </message>
    <message>
        <source>文件留在原地——管理在画布上发生</source>
        <translation>文件留在原地——管理在画布上发生</translation>
    </message>
    <message>
        <source>一件事一个空间，同一份文件可进多个空间（不是副本）</source>
        <translation>一件事一个空间，同一份文件可进多个空间（不是副本）</translation>
    </message>
    <message>
        <source>画布</source>
        <translation>画布</translation>
    </message>
    <message>
        <source>层层嵌套的文件夹，摊平成一眼全局的画布</source>
        <translation>层层嵌套的文件夹，摊平成一眼全局的画布</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>帮你整理文件的 AI 画布</source>
        <translation>帮你整理文件的 AI 画布</translation>
    </message>
    <message>
        <source>版本 %@</source>
        <translation>版本 %@</translation>
    </message>
    <message>
        <source>开发者</source>
        <translation>开发者</translation>
    </message>
    <message>
        <source>帮助中心</source>
        <translation>帮助中心</translation>
    </message>
    <message>
        <source>发送反馈…</source>
        <translation>发送反馈…</translation>
    </message>
    <message>
        <source>使用暂存架</source>
        <translation>使用暂存架</translation>
    </message>
    <message>
        <source>启用后，暂存架可在关窗后继续运行，并在菜单栏中保持可达。</source>
        <translation>启用后，暂存架可在关窗后继续运行，并在菜单栏中保持可达。</translation>
    </message>
    <message>
        <source>登录时启动</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>这是期望设置；实际是否生效以系统登录项状态为准。</source>
        <translation>这是期望设置；实际是否生效以系统登录项状态为准。</translation>
    </message>
    <message>
        <source>系统登录项</source>
        <translation>系统登录项</translation>
    </message>
    <message>
        <source>未开启</source>
        <translation>未开启</translation>
    </message>
    <message>
        <source>已开启</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>需要在系统设置里允许</source>
        <translation>需要在系统设置里允许</translation>
    </message>
    <message>
        <source>当前安装无法注册</source>
        <translation>当前安装无法注册</translation>
    </message>
    <message>
        <source>未能更新系统登录项：%@</source>
        <translation>未能更新系统登录项：%@</translation>
    </message>
    <message>
        <source>拖到 Finder 时</source>
        <translation>拖到文件管理器时</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>拖文件时自动出现</source>
        <translation>拖文件时自动出现</translation>
    </message>
    <message>
        <source>拖动文件或画布卡片时，在指针所在屏幕显示接收靶。</source>
        <translation>拖动文件或画布卡片时，在指针所在屏幕显示接收靶。</translation>
    </message>
    <message>
        <source>剩余 %lld credits</source>
        <translation>剩余 %lld credits</translation>
    </message>
    <message>
        <source>本月共享试用池已用完；下月恢复，你也可以使用自己的 Key。</source>
        <translation>本月共享试用池已用完；下月恢复，你也可以使用自己的 Key。</translation>
    </message>
    <message>
        <source>暂时无法读取额度，不影响已配置的自有 Key。</source>
        <translation>暂时无法读取额度，不影响已配置的自有 Key。</translation>
    </message>
    <message>
        <source>正在读取额度…</source>
        <translation>正在读取额度…</translation>
    </message>
    <message>
        <source>同意说明后显示余额</source>
        <translation>同意说明后显示余额</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>用 Zelvo AI</source>
        <translation>用 Zelvo AI</translation>
    </message>
    <message>
        <source>你主动使用 AI 功能时，相关文件内容、文件名或指令会经 Zelvo 中转发送给模型服务商处理。</source>
        <translation>你主动使用 AI 功能时，相关文件内容、文件名或指令会经 Zelvo 中转发送给模型服务商处理。</translation>
    </message>
    <message>
        <source>Zelvo 不保存请求正文与回答，只保留计量、防滥用与服务稳定性所需的元数据，如身份、用量、模型、功能类型、请求状态、错误类型与耗时。</source>
        <translation>Zelvo 不保存请求正文与回答，只保留计量、防滥用与服务稳定性所需的元数据，如身份、用量、模型、功能类型、请求状态、错误类型与耗时。</translation>
    </message>
    <message>
        <source>同意并继续</source>
        <translation>同意并继续</translation>
    </message>
    <message>
        <source>暂不</source>
        <translation>暂不</translation>
    </message>
    <message>
        <source>用自己的密钥</source>
        <translation>用自己的密钥</translation>
    </message>
    <message>
        <source>查看说明…</source>
        <translation>查看说明…</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>开箱即用，按次消耗 credit；含快速分类。</source>
        <translation>开箱即用，按次消耗 credit；含快速分类。</translation>
    </message>
    <message>
        <source>自己的密钥</source>
        <translation>自己的密钥</translation>
    </message>
    <message>
        <source>连接你自己的模型服务，费用由服务商直接结算。</source>
        <translation>连接你自己的模型服务，费用由服务商直接结算。</translation>
    </message>
    <message>
        <source>余额</source>
        <translation>余额</translation>
    </message>
    <message>
        <source>credits</source>
        <translation>credits</translation>
    </message>
    <message>
        <source>额度已用完。充值后即可继续使用 Zelvo AI，也可以改用自己的 Key。</source>
        <translation>额度已用完。充值后即可继续使用 Zelvo AI，也可以改用自己的 Key。</translation>
    </message>
    <message>
        <source>赠送</source>
        <translation>赠送</translation>
    </message>
    <message>
        <source>已购</source>
        <translation>已购</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>合计</translation>
    </message>
    <message>
        <source>先用赠送额度，再用付费额度。</source>
        <translation>先用赠送额度，再用付费额度。</translation>
    </message>
    <message>
        <source>使用 AI 功能时按次消耗 credits，不同功能消耗不同，以余额变化为准。</source>
        <translation>使用 AI 功能时按次消耗 credits，不同功能消耗不同，以余额变化为准。</translation>
    </message>
    <message>
        <source>改用自己的密钥</source>
        <translation>改用自己的密钥</translation>
    </message>
    <message>
        <source>模型与思考深度由 Zelvo 按功能选定。请求经 Zelvo 中转发送给模型服务商；Zelvo 不保存请求正文与回答。</source>
        <translation>模型与思考深度由 Zelvo 按功能选定。请求经 Zelvo 中转发送给模型服务商；Zelvo 不保存请求正文与回答。</translation>
    </message>
    <message>
        <source>内置服务含快速分类；使用自己的 Key 时，分类改由你的文本模型完成，速度较慢。</source>
        <translation>内置服务含快速分类；使用自己的 Key 时，分类改由你的文本模型完成，速度较慢。</translation>
    </message>
    <message>
        <source>视觉功能需要单独配置视觉模型。未配置时，图片只做本地文字识别。</source>
        <translation>视觉功能需要单独配置视觉模型。未配置时，图片只做本地文字识别。</translation>
    </message>
    <message>
        <source>还没填密钥</source>
        <translation>还没填密钥</translation>
    </message>
    <message>
        <source>还没填模型名</source>
        <translation>还没填模型名</translation>
    </message>
    <message>
        <source>Base URL 格式不正确（示例：https://api.deepseek.com）</source>
        <translation>Base URL 格式不正确（示例：https://api.deepseek.com）</translation>
    </message>
    <message>
        <source>选择由谁提供 AI 功能。切换不会清除任何 Key，余额也会保留。</source>
        <translation>选择由谁提供 AI 功能。切换不会清除任何 Key，余额也会保留。</translation>
    </message>
    <message>
        <source>文字模型</source>
        <translation>文字模型</translation>
    </message>
    <message>
        <source>图片模型（可选）</source>
        <translation>图片模型（可选）</translation>
    </message>
    <message>
        <source>如 deepseek-v4-pro</source>
        <translation>如 deepseek-v4-pro</translation>
    </message>
    <message>
        <source>如 qwen3-vl-plus / gpt-5.6</source>
        <translation>如 qwen3-vl-plus / gpt-5.6</translation>
    </message>
    <message>
        <source>OCR：本地 Apple Vision（免费离线，无需配置）</source>
        <translation>OCR：本地 Tesseract（免费离线，无需配置）</translation>
    </message>
    <message>
        <source>思考深度</source>
        <translation>思考深度</translation>
    </message>
    <message>
        <source>适用于所有模型</source>
        <translation>适用于所有模型</translation>
    </message>
    <message>
        <source>Provider 默认</source>
        <translation>Provider 默认</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>节省</translation>
    </message>
    <message>
        <source>平衡</source>
        <translation>平衡</translation>
    </message>
    <message>
        <source>深入</source>
        <translation>深入</translation>
    </message>
    <message>
        <source>不发送思考控制参数，由模型服务决定。</source>
        <translation>不发送思考控制参数，由模型服务决定。</translation>
    </message>
    <message>
        <source>所有任务尽量关闭思考；无法关闭时使用最低合法档。</source>
        <translation>所有任务尽量关闭思考；无法关闭时使用最低合法档。</translation>
    </message>
    <message>
        <source>后台理解关闭思考，整理、重命名和 Agent 由模型服务决定。</source>
        <translation>后台理解关闭思考，整理、重命名和 Agent 由模型服务决定。</translation>
    </message>
    <message>
        <source>后台理解使用低档，整理、重命名和 Agent 使用高档。</source>
        <translation>后台理解使用低档，整理、重命名和 Agent 使用高档。</translation>
    </message>
    <message>
        <source>不同服务的思考档位能力不等价。</source>
        <translation>不同服务的思考档位能力不等价。</translation>
    </message>
    <message>
        <source>Key 未能存入钥匙串（写入被拒），当前配置不会生效</source>
        <translation>Key 未能存入钥匙串（写入被拒），当前配置不会生效</translation>
    </message>
    <message>
        <source>Base URL（如 https://api.deepseek.com）</source>
        <translation>Base URL（如 https://api.deepseek.com）</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API Key</translation>
    </message>
    <message>
        <source>模型（%@）</source>
        <translation>模型（%@）</translation>
    </message>
    <message>
        <source>常用平台</source>
        <translation>常用平台</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>如 %@</source>
        <translation>如 %@</translation>
    </message>
    <message>
        <source>本机已安装的模型名</source>
        <translation>本机已安装的模型名</translation>
    </message>
    <message>
        <source>API Key（本地服务未开启鉴权时可填任意占位）</source>
        <translation>API Key（本地服务未开启鉴权时可填任意占位）</translation>
    </message>
    <message>
        <source>旧 Key 未能从钥匙串清除，已保留原平台配置</source>
        <translation>旧 Key 未能从钥匙串清除，已保留原平台配置</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>测试连接</translation>
    </message>
    <message>
        <source>非本机地址须使用 https，以免密钥明文发送</source>
        <translation>非本机地址须使用 https，以免密钥明文发送</translation>
    </message>
    <message>
        <source>Key 未能从钥匙串读回（写入失败或授权被拒），运行时将视为未配置</source>
        <translation>Key 未能从钥匙串读回（写入失败或授权被拒），运行时将视为未配置</translation>
    </message>
    <message>
        <source>钥匙串中的 Key 与界面不一致（新 Key 写入未生效），请重新粘贴</source>
        <translation>钥匙串中的 Key 与界面不一致（新 Key 写入未生效），请重新粘贴</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>连接成功</translation>
    </message>
    <message>
        <source>失败：%@</source>
        <translation>失败：%@</translation>
    </message>
    <message>
        <source>失败：探针图生成失败</source>
        <translation>失败：探针图生成失败</translation>
    </message>
    <message>
        <source>能看图：%@</source>
        <translation>能看图：%@</translation>
    </message>
    <message>
        <source>未知数据库启动错误</source>
        <translation>未知数据库启动错误</translation>
    </message>
    <message>
        <source>数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。
数据库：%@
原因：%@</source>
        <translation>数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。
数据库：%@
原因：%@</translation>
    </message>
    <message>
        <source>数据库升级失败，Zelvo Rozidedor 未进入工作区。
数据库：%@
恢复点：%@
原因：%@</source>
        <translation>数据库升级失败，Zelvo Rozidedor 未进入工作区。
数据库：%@
恢复点：%@
原因：%@</translation>
    </message>
    <message>
        <source>无法安全升级数据库</source>
        <translation>无法安全升级数据库</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。</source>
        <translation>Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。</translation>
    </message>
    <message>
        <source>退出 Zelvo Rozidedor</source>
        <translation>退出 Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>工具坞</source>
        <translation>工具坞</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>自动检查更新</source>
        <translation>自动检查更新</translation>
    </message>
    <message>
        <source>每天最多向 %@ 查询一次版本信息，不发送任何标识。</source>
        <translation>每天最多向 %@ 查询一次版本信息，不发送任何标识。</translation>
    </message>
    <message>
        <source>自动下载并安装</source>
        <translation>自动下载并安装</translation>
    </message>
    <message>
        <source>新版本在后台下载，退出 Zelvo Rozidedor 时安装，下次打开即为新版。关闭后，发现新版本时会先询问你。</source>
        <translation>新版本在后台下载，退出 Zelvo Rozidedor 时安装，下次打开即为新版。关闭后，发现新版本时会先询问你。</translation>
    </message>
    <message>
        <source>隐私</source>
        <translation>隐私</translation>
    </message>
    <message>
        <source>发送崩溃报告</source>
        <translation>发送崩溃报告</translation>
    </message>
    <message>
        <source>崩溃后把系统生成的诊断报告发送到我们自己的服务器，不经第三方；不含文件名、路径或个人信息。</source>
        <translation>崩溃后把系统生成的诊断报告发送到我们自己的服务器，不经第三方；不含文件名、路径或个人信息。</translation>
    </message>
    <message>
        <source>发送匿名使用数据</source>
        <translation>发送匿名使用数据</translation>
    </message>
    <message>
        <source>只记录五类功能事件（如「新建了空间」）和 app 版本、系统版本等基础信息，经 %@（欧盟）匿名处理；不含文件名、路径或任何输入内容。</source>
        <translation>只记录五类功能事件（如「新建了空间」）和 app 版本、系统版本等基础信息，经 %@（欧盟）匿名处理；不含文件名、路径或任何输入内容。</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>检查更新</translation>
    </message>
    <message>
        <source>AI 助手应用</source>
        <translation>AI 助手应用</translation>
    </message>
    <message>
        <source>在所有空间的工具坞显示，随时可以关闭。</source>
        <translation>在所有空间的工具坞显示，随时可以关闭。</translation>
    </message>
    <message>
        <source>Cowork · 已安装</source>
        <translation>Cowork · 已安装</translation>
    </message>
    <message>
        <source>Cowork · 未安装</source>
        <translation>Cowork · 未安装</translation>
    </message>
    <message>
        <source>已安装</source>
        <translation>已安装</translation>
    </message>
    <message>
        <source>未安装</source>
        <translation>未安装</translation>
    </message>
    <message>
        <source>已安装 · 只能打开</source>
        <translation>已安装 · 只能打开</translation>
    </message>
    <message>
        <source>未安装 · 仅打开应用</source>
        <translation>未安装 · 仅打开应用</translation>
    </message>
    <message>
        <source>自动识别已安装的应用</source>
        <translation>自动识别已安装的应用</translation>
    </message>
    <message>
        <source>重新检查</source>
        <translation>重新检查</translation>
    </message>
    <message>
        <source>客户端无需预先启动。点击图标或确认打开材料时，Zelvo Rozidedor 会启动它。</source>
        <translation>客户端无需预先启动。点击图标或确认打开材料时，Zelvo Rozidedor 会启动它。</translation>
    </message>
    <message>
        <source>材料清单保存在「文稿 / Zelvo Materials」</source>
        <translation>材料清单保存在「文档 / Zelvo Materials」</translation>
    </message>
    <message>
        <source>管理…</source>
        <translation>管理…</translation>
    </message>
    <message>
        <source>固定 %@</source>
        <translation>固定 %@</translation>
    </message>
    <message>
        <source>说句人话让 AI 整理——先提议、你确认、随时撤销</source>
        <translation>说句人话让 AI 整理——先提议、你确认、随时撤销</translation>
    </message>
    <message>
        <source>跳过引导</source>
        <translation>跳过引导</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>图片读取/降采样失败（格式不支持或无读取权限）</source>
        <translation>图片读取/降采样失败（格式不支持或无读取权限）</translation>
    </message>
    <message>
        <source>视觉描述为空：模型返回空响应</source>
        <translation>视觉描述为空：模型返回空响应</translation>
    </message>
    <message>
        <source>视觉理解失败：%@</source>
        <translation>视觉理解失败：%@</translation>
    </message>
    <message>
        <source>理解为空：模型返回空响应</source>
        <translation>理解为空：模型返回空响应</translation>
    </message>
    <message>
        <source>理解解析失败：非法 JSON</source>
        <translation>理解解析失败：非法 JSON</translation>
    </message>
    <message>
        <source>理解失败：%@</source>
        <translation>理解失败：%@</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>简体中文</translation>
    </message>
    <message>
        <source>英语</source>
        <translation>英语</translation>
    </message>
    <message numerus="yes">
        <source>将重新理解 %lld 个文件。</source>
        <translation>
            <numerusform>将重新理解 %lld 个文件。</numerusform>
        </translation>
    </message>
    <message>
        <source>已更新 %1$lld / %2$lld 个文件</source>
        <translation>已更新 %1$lld / %2$lld 个文件</translation>
    </message>
    <message>
        <source>无法读取 AI 内容语言，请稍后重试。</source>
        <translation>无法读取 AI 内容语言，请稍后重试。</translation>
    </message>
    <message>
        <source>请先结束正在进行的 AI 操作，并处理待确认的提案，再更改语言。</source>
        <translation>请先结束正在进行的 AI 操作，并处理待确认的提案，再更改语言。</translation>
    </message>
    <message>
        <source>未更改语言。资料库可能已变化，请重新选择并确认。</source>
        <translation>未更改语言。资料库可能已变化，请重新选择并确认。</translation>
    </message>
    <message>
        <source>请先配置可用的 AI 服务，再继续更新。</source>
        <translation>请先配置可用的 AI 服务，再继续更新。</translation>
    </message>
    <message>
        <source>AI 服务暂不可用，更新已暂停。请检查额度和服务设置后继续。</source>
        <translation>AI 服务暂不可用，更新已暂停。请检查额度和服务设置后继续。</translation>
    </message>
    <message>
        <source>已暂停。已完成的内容会保留，可随时继续。</source>
        <translation>已暂停。已完成的内容会保留，可随时继续。</translation>
    </message>
    <message>
        <source>部分文件尚未更新。请检查文件是否可访问及 AI 服务状态，然后继续更新。</source>
        <translation>部分文件尚未更新。请检查文件是否可访问及 AI 服务状态，然后继续更新。</translation>
    </message>
    <message>
        <source>AI 用什么语言</source>
        <translation>AI 用什么语言</translation>
    </message>
    <message>
        <source>用于所有空间新生成的 AI 内容，与界面语言分开设置。</source>
        <translation>用于所有空间新生成的 AI 内容，与界面语言分开设置。</translation>
    </message>
    <message>
        <source>AI 内容语言已更改，存量内容已更新。</source>
        <translation>AI 内容语言已更改，存量内容已更新。</translation>
    </message>
    <message>
        <source>正在使用当前 AI 服务更新内容。</source>
        <translation>正在使用当前 AI 服务更新内容。</translation>
    </message>
    <message>
        <source>更新完成前，部分文件暂不能按 AI 内容搜索。文件名与备注仍可搜索。</source>
        <translation>更新完成前，部分文件暂不能按 AI 内容搜索。文件名与备注仍可搜索。</translation>
    </message>
    <message>
        <source>正在暂停…</source>
        <translation>正在暂停…</translation>
    </message>
    <message>
        <source>待重新生成</source>
        <translation>待重新生成</translation>
    </message>
    <message>
        <source>无法读取文件，请连接所在磁盘或恢复文件访问权限。</source>
        <translation>无法读取文件，请连接所在磁盘或恢复文件访问权限。</translation>
    </message>
    <message>
        <source>AI 未能理解此文件，继续更新可重试。</source>
        <translation>AI 未能理解此文件，继续更新可重试。</translation>
    </message>
    <message>
        <source>更改 AI 语言？</source>
        <translation>更改 AI 语言？</translation>
    </message>
    <message>
        <source>没有需要更新的存量内容。新生成的内容将使用所选语言。</source>
        <translation>没有需要更新的存量内容。新生成的内容将使用所选语言。</translation>
    </message>
    <message>
        <source>确认后，这些文件现有的 AI 内容会立即清除；切换回原语言也需要重新更新。</source>
        <translation>确认后，这些文件现有的 AI 内容会立即清除；切换回原语言也需要重新更新。</translation>
    </message>
    <message>
        <source>使用 Zelvo AI 会消耗 credits；使用自己的 API Key 会产生相应服务费用。</source>
        <translation>使用 Zelvo AI 会消耗 credits；使用自己的 API Key 会产生相应服务费用。</translation>
    </message>
    <message>
        <source>已有组名、文件名、组简介，以及你编辑的摘要、备注和标签都会保留。</source>
        <translation>已有组名、文件名、组简介，以及你编辑的摘要、备注和标签都会保留。</translation>
    </message>
    <message>
        <source>可以暂停并继续更新。更改语言不会退还已消耗的额度。</source>
        <translation>可以暂停并继续更新。更改语言不会退还已消耗的额度。</translation>
    </message>
    <message>
        <source>只更改</source>
        <translation>只更改</translation>
    </message>
    <message>
        <source>更改并重新生成</source>
        <translation>更改并重新生成</translation>
    </message>
    <message>
        <source>文本模型：%@</source>
        <translation>文本模型：%@</translation>
    </message>
    <message>
        <source>视觉模型：%@</source>
        <translation>视觉模型：%@</translation>
    </message>
    <message>
        <source>模型未配置</source>
        <translation>模型未配置</translation>
    </message>
    <message>
        <source>模型不可用</source>
        <translation>模型不可用</translation>
    </message>
    <message>
        <source>网络错误：%@</source>
        <translation>网络错误：%@</translation>
    </message>
    <message>
        <source>请求无法构造</source>
        <translation>请求无法构造</translation>
    </message>
    <message>
        <source>响应无法解析</source>
        <translation>响应无法解析</translation>
    </message>
    <message>
        <source>响应无法解析：%@</source>
        <translation>响应无法解析：%@</translation>
    </message>
    <message>
        <source>请求被限流</source>
        <translation>请求被限流</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完</source>
        <translation>Zelvo 内置额度已用完</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完</source>
        <translation>Zelvo 本月免费额度已用完</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停，充值后恢复。</source>
        <translation>Zelvo AI 已暂停，充值后恢复。</translation>
    </message>
    <message>
        <source>此版本未配置 Zelvo AI：到「设置 › AI」改用自己的密钥</source>
        <translation>此版本未配置 Zelvo AI：到「设置 › AI」改用自己的密钥</translation>
    </message>
    <message>
        <source>此版本未配置 Zelvo AI 服务：不读取额度，也不发送任何请求。改用自己的密钥即可使用 AI 功能。</source>
        <translation>此版本未配置 Zelvo AI 服务：不读取额度，也不发送任何请求。改用自己的密钥即可使用 AI 功能。</translation>
    </message>
    <message>
        <source>此版本未配置，无法使用；请改用自己的密钥。</source>
        <translation>此版本未配置，无法使用；请改用自己的密钥。</translation>
    </message>
    <message>
        <source>此版本没有配置更新来源，不会检查更新。</source>
        <translation>此版本没有配置更新来源，不会检查更新。</translation>
    </message>
    <message>
        <source>无法打开这个链接，可以复制地址到浏览器中打开</source>
        <translation>无法打开这个链接，可以复制地址到浏览器中打开</translation>
    </message>
    <message>
        <source>无法打开邮件应用，可以复制地址自己发邮件</source>
        <translation>无法打开邮件应用，可以复制地址自己发邮件</translation>
    </message>
    <message>
        <source>无法打开这个位置，可以复制下面的路径</source>
        <translation>无法打开这个位置，可以复制下面的路径</translation>
    </message>
    <message>
        <source>无法在文件管理器中显示，可以复制下面的路径</source>
        <translation>无法在文件管理器中显示，可以复制下面的路径</translation>
    </message>
    <message>
        <source>现在不能重命名</source>
        <translation>现在不能重命名</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能补解读</source>
        <translation>已归档空间是只读的，不能补解读</translation>
    </message>
    <message>
        <source>让 AI 读这个文件，写下摘要、用途和主题</source>
        <translation>让 AI 读这个文件，写下摘要、用途和主题</translation>
    </message>
    <message>
        <source>开始解读</source>
        <translation>开始解读</translation>
    </message>
    <message>
        <source>文件较大，只显示开头部分</source>
        <translation>文件较大，只显示开头部分</translation>
    </message>
    <message>
        <source>权限不足</source>
        <translation>权限不足</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>不允许的操作</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>只读文件系统</translation>
    </message>
    <message>
        <source>设备上没有剩余空间</source>
        <translation>设备上没有剩余空间</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>超出磁盘配额</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>没有那个文件或目录</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>文件已存在</translation>
    </message>
    <message>
        <source>不能跨设备移动</source>
        <translation>不能跨设备移动</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>文件名过长</translation>
    </message>
    <message>
        <source>设备或资源忙</source>
        <translation>设备或资源忙</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>输入/输出错误</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>不是目录</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>是一个目录</translation>
    </message>
    <message>
        <source>目录非空</source>
        <translation>目录非空</translation>
    </message>
    <message>
        <source>所在位置</source>
        <translation>所在位置</translation>
    </message>
    <message>
        <source>移除此处引用：%@</source>
        <translation>移除此处引用：%@</translation>
    </message>
    <message>
        <source>数据库文件已损坏，Zelvo Rozidedor 未修改它。
数据库：%@
恢复副本：%@
原因：%@</source>
        <translation>数据库文件已损坏，Zelvo Rozidedor 未修改它。
数据库：%@
恢复副本：%@
原因：%@</translation>
    </message>
    <message>
        <source>无</source>
        <translation>无</translation>
    </message>
    <message>
        <source>无法打开数据库</source>
        <translation>无法打开数据库</translation>
    </message>
    <message>
        <source>数据库文件已损坏，Zelvo Rozidedor 没有改动它。可以退出后用下方列出的恢复副本替换它，然后重试。</source>
        <translation>数据库文件已损坏，Zelvo Rozidedor 没有改动它。可以退出后用下方列出的恢复副本替换它，然后重试。</translation>
    </message>
    <message>
        <source>数据库正被另一个程序使用</source>
        <translation>数据库正被另一个程序使用</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 没有进入工作区。请关闭正在使用数据库的其他程序（例如另一个 Zelvo Rozidedor），然后重试。</source>
        <translation>Zelvo Rozidedor 没有进入工作区。请关闭正在使用数据库的其他程序（例如另一个 Zelvo Rozidedor），然后重试。</translation>
    </message>
    <message>
        <source>参考「%@」，建议放入「%@」。</source>
        <translation>参考「%@」，建议放入「%@」。</translation>
    </message>
    <message>
        <source>→ 放入「%@」</source>
        <translation>→ 放入「%@」</translation>
    </message>
    <message>
        <source>方案涉及的内容已不在画布上，未做任何改动</source>
        <translation>方案涉及的内容已不在画布上，未做任何改动</translation>
    </message>
    <message>
        <source>放进组中途失败，可 ⌘Z 撤销</source>
        <translation>放进组中途失败，可 Ctrl+Z 撤销</translation>
    </message>
    <message>
        <source>整理中途失败，可 ⌘Z 撤销</source>
        <translation>整理中途失败，可 Ctrl+Z 撤销</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能整理</source>
        <translation>已归档空间是只读的，不能整理</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再整理</source>
        <translation>有整理或重命名正在进行，先完成或关闭它再整理</translation>
    </message>
    <message>
        <source>空间里还没有文件，加入文件后再整理</source>
        <translation>空间里还没有文件，加入文件后再整理</translation>
    </message>
    <message>
        <source>选中的卡片不在画布上，没有可分组的文件</source>
        <translation>选中的卡片不在画布上，没有可分组的文件</translation>
    </message>
    <message>
        <source>找不到要拆分的组（可能已被删除）</source>
        <translation>找不到要拆分的组（可能已被删除）</translation>
    </message>
    <message>
        <source>组还是空的，无法拆分</source>
        <translation>组还是空的，无法拆分</translation>
    </message>
    <message numerus="yes">
        <source>正在给选中的 %lld 张卡片分组，方案就绪后到审阅栏查看</source>
        <translation>
            <numerusform>正在给选中的 %lld 张卡片分组，方案就绪后到审阅栏查看</numerusform>
        </translation>
    </message>
    <message>
        <source>正在拆分组，方案就绪后到审阅栏查看</source>
        <translation>正在拆分组，方案就绪后到审阅栏查看</translation>
    </message>
    <message>
        <source>正在整理，方案就绪后到审阅栏查看</source>
        <translation>正在整理，方案就绪后到审阅栏查看</translation>
    </message>
    <message>
        <source>固定到工具坞</source>
        <translation>固定到工具坞</translation>
    </message>
    <message>
        <source>从工具坞移除</source>
        <translation>从工具坞移除</translation>
    </message>
    <message>
        <source>%@（未安装）</source>
        <translation>%@（未安装）</translation>
    </message>
    <message numerus="yes">
        <source>拖文件到 %@ 打开；点击可激活（%lld 个文件）</source>
        <translation>
            <numerusform>拖文件到 %@ 打开；点击可激活（%lld 个文件）</numerusform>
        </translation>
    </message>
    <message>
        <source>拖文件到 %@ 打开；点击可激活</source>
        <translation>拖文件到 %@ 打开；点击可激活</translation>
    </message>
    <message>
        <source>切换到 %@</source>
        <translation>切换到 %@</translation>
    </message>
    <message>
        <source>从 Finder 拖入应用，固定到当前空间</source>
        <translation>从文件管理器拖入应用，固定到当前空间</translation>
    </message>
    <message>
        <source>取消归档后可以修改</source>
        <translation>取消归档后可以修改</translation>
    </message>
    <message numerus="yes">
        <source>用 %1$@ 打开 %2$lld 项</source>
        <translation>
            <numerusform>用 %1$@ 打开 %2$lld 项</numerusform>
        </translation>
    </message>
    <message>
        <source>松手固定</source>
        <translation>松手固定</translation>
    </message>
    <message>
        <source>可打开的文件 (%lld)</source>
        <translation>可打开的文件 (%lld)</translation>
    </message>
    <message>
        <source>全部打开 (%lld)</source>
        <translation>全部打开 (%lld)</translation>
    </message>
    <message>
        <source>此空间暂无可打开的文件</source>
        <translation>此空间暂无可打开的文件</translation>
    </message>
    <message>
        <source>帮助改进 Zelvo</source>
        <translation>帮助改进 Zelvo</translation>
    </message>
    <message>
        <source>两项都默认关闭，随时可在「设置 › 通用 › 隐私」更改。</source>
        <translation>两项都默认关闭，随时可在「设置 › 通用 › 隐私」更改。</translation>
    </message>
    <message>
        <source>确认·继续</source>
        <translation>确认·继续</translation>
    </message>
    <message>
        <source>AI 正在分析文件，生成重命名建议…</source>
        <translation>AI 正在分析文件，生成重命名建议…</translation>
    </message>
    <message>
        <source>批量重命名</source>
        <translation>批量重命名</translation>
    </message>
    <message>
        <source>新文件名（含扩展名）</source>
        <translation>新文件名（含扩展名）</translation>
    </message>
    <message>
        <source>新名字</source>
        <translation>新名字</translation>
    </message>
    <message>
        <source>模板，如 {topic}_{date}_{n:03}</source>
        <translation>模板，如 {topic}_{date}_{n:03}</translation>
    </message>
    <message>
        <source>预览结果</source>
        <translation>预览结果</translation>
    </message>
    <message>
        <source>↳ 名字无效，跳过</source>
        <translation>↳ 名字无效，跳过</translation>
    </message>
    <message>
        <source>（跳过：缺占位符值）</source>
        <translation>（跳过：缺占位符值）</translation>
    </message>
    <message>
        <source>原文件名</source>
        <translation>原文件名</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>补零序号（001、002…），位数可改，如 {n:04}</source>
        <translation>补零序号（001、002…），位数可改，如 {n:04}</translation>
    </message>
    <message>
        <source>修改日期，如 2026-07-10；无法读取时为空</source>
        <translation>修改日期，如 2026-07-10；无法读取时为空</translation>
    </message>
    <message>
        <source>文件类型（图片/文档/视频…）</source>
        <translation>文件类型（图片/文档/视频…）</translation>
    </message>
    <message>
        <source>AI 识别的主题；缺值的文件会跳过</source>
        <translation>AI 识别的主题；缺值的文件会跳过</translation>
    </message>
    <message>
        <source>AI 识别的用途；缺值的文件会跳过</source>
        <translation>AI 识别的用途；缺值的文件会跳过</translation>
    </message>
    <message>
        <source>正在为「%@」生成分槽建议…</source>
        <translation>正在为「%@」生成分槽建议…</translation>
    </message>
    <message numerus="yes">
        <source>分类前需要先解读 %lld 个文件（含尚未解读的列内示例）。</source>
        <translation>
            <numerusform>分类前需要先解读 %lld 个文件（含尚未解读的列内示例）。</numerusform>
        </translation>
    </message>
    <message>
        <source>安排到 %@</source>
        <translation>安排到 %@</translation>
    </message>
    <message>
        <source>建议将 %lld 个文件分配到「%@」的已有列。</source>
        <translation>建议将 %lld 个文件分配到「%@」的已有列。</translation>
    </message>
    <message>
        <source>%lld 个文件保持原位。</source>
        <translation>%lld 个文件保持原位。</translation>
    </message>
    <message>
        <source>「%1$@」中的 %2$lld 个文件都建议保持原位。</source>
        <translation>「%1$@」中的 %2$lld 个文件都建议保持原位。</translation>
    </message>
    <message>
        <source>将参考「%@」中已归列的 %lld 个示例文件；示例保持原位。</source>
        <translation>将参考「%@」中已归列的 %lld 个示例文件；示例保持原位。</translation>
    </message>
    <message>
        <source>正在分析 %2$lld/%1$lld 个文件…</source>
        <translation>正在分析 %2$lld/%1$lld 个文件…</translation>
    </message>
    <message numerus="yes">
        <source>分类前需要解读 %lld 个文件，但文件当前不可读。</source>
        <translation>
            <numerusform>分类前需要解读 %lld 个文件，但文件当前不可读。</numerusform>
        </translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再用命令调整组</source>
        <translation>有整理或重命名正在进行，先完成或关闭它再用命令调整组</translation>
    </message>
    <message>
        <source>这个操作暂时做不了。</source>
        <translation>这个操作暂时做不了。</translation>
    </message>
    <message>
        <source>归为一组</source>
        <translation>归为一组</translation>
    </message>
    <message>
        <source>把选定的文件拢成一个新组（增量，不动其它卡和已有组）</source>
        <translation>把选定的文件拢成一个新组（增量，不动其它卡和已有组）</translation>
    </message>
    <message>
        <source>数一数</source>
        <translation>数一数</translation>
    </message>
    <message>
        <source>数一数命中多少个文件，只回一句信息、不改画布</source>
        <translation>数一数命中多少个文件，只回一句信息、不改画布</translation>
    </message>
    <message>
        <source>重新分组</source>
        <translation>重新分组</translation>
    </message>
    <message>
        <source>把文件按类型/扩展名/修改时间重新分组（全量重分区）。带 parentGroupId 参数=「规则细分此组」：只对该组成员分桶并建成它的子组（组 id 先用 list_groups 查）</source>
        <translation>把文件按类型/扩展名/修改时间重新分组（全量重分区）。带 parentGroupId 参数=「规则细分此组」：只对该组成员分桶并建成它的子组（组 id 先用 list_groups 查）</translation>
    </message>
    <message>
        <source>归位</source>
        <translation>归位</translation>
    </message>
    <message>
        <source>把散落的卡片安置进语义贴合的既有组或框架（放不进则保持原样），不动已有组结构；「归位/放进组里/收拾散卡」走这里，推倒重建式整理不走这里</source>
        <translation>把散落的卡片安置进语义贴合的既有组或框架（放不进则保持原样），不动已有组结构；「归位/放进组里/收拾散卡」走这里，推倒重建式整理不走这里</translation>
    </message>
    <message>
        <source>智能整理</source>
        <translation>智能整理</translation>
    </message>
    <message>
        <source>用 AI 理解文件内容，按事情/主题归类成分组提案，到面板审阅后才落地；「按语义/主题/内容帮我分组、智能整理」走这里，按类型/扩展名/时间的确定性分组走 partition，安置散卡进既有组走 relocate。scope 三分：scope=wholeSpace 且省略 groupId=「智能整理」全空间重建；scope=currentSelection/predicate 且省略 groupId=「智能分桶」只把选中/筛出的这些文件分成组（范围外文件不动）；带 groupId 参数：普通组=细分为子组；流程框架=把 scope 指定的文件按内容提议放入已有列：currentSelection/predicate 处理所选/筛出文件（可在框架外），省略 input；wholeSpace 仅处理框架直属文件，input 默认 unsorted（未分列）或 all（全部直属文件）。参考列名及各列已有文件示例，示例不移动；缺理解时给显式补理解出口，不新增列，逐条审阅后落地；日历不支持 AI 排期（组 id 先用 list_groups 查）</source>
        <translation>用 AI 理解文件内容，按事情/主题归类成分组提案，到面板审阅后才落地；「按语义/主题/内容帮我分组、智能整理」走这里，按类型/扩展名/时间的确定性分组走 partition，安置散卡进既有组走 relocate。scope 三分：scope=wholeSpace 且省略 groupId=「智能整理」全空间重建；scope=currentSelection/predicate 且省略 groupId=「智能分桶」只把选中/筛出的这些文件分成组（范围外文件不动）；带 groupId 参数：普通组=细分为子组；流程框架=把 scope 指定的文件按内容提议放入已有列：currentSelection/predicate 处理所选/筛出文件（可在框架外），省略 input；wholeSpace 仅处理框架直属文件，input 默认 unsorted（未分列）或 all（全部直属文件）。参考列名及各列已有文件示例，示例不移动；缺理解时给显式补理解出口，不新增列，逐条审阅后落地；日历不支持 AI 排期（组 id 先用 list_groups 查）</translation>
    </message>
    <message>
        <source>按模板批量重命名</source>
        <translation>按模板批量重命名</translation>
    </message>
    <message>
        <source>用占位符模板给命中文件批量改名，产出待审提案到面板（不直接改名）；占位符：{name}原名/{n}序号/{n:03}补零序号/{date}修改日期/{type}类型/{topic}主题/{purpose}用途，可混字面文本——「按 日期-主题 重命名」→ template=&quot;{date}-{topic}&quot;。用户没给模板、要 AI 起名走 smart-rename</source>
        <translation>用占位符模板给命中文件批量改名，产出待审提案到面板（不直接改名）；占位符：{name}原名/{n}序号/{n:03}补零序号/{date}修改日期/{type}类型/{topic}主题/{purpose}用途，可混字面文本——「按 日期-主题 重命名」→ template=&quot;{date}-{topic}&quot;。用户没给模板、要 AI 起名走 smart-rename</translation>
    </message>
    <message>
        <source>智能重命名</source>
        <translation>智能重命名</translation>
    </message>
    <message>
        <source>用 AI 读文件理解（主题/用途/摘要）给命中文件起简洁有意义的新名字，产出待审提案到面板（不直接改名）；「帮我起名/智能重命名/名字改得有意义」走这里，用户给了明确模板或格式走 template-rename</source>
        <translation>用 AI 读文件理解（主题/用途/摘要）给命中文件起简洁有意义的新名字，产出待审提案到面板（不直接改名）；「帮我起名/智能重命名/名字改得有意义」走这里，用户给了明确模板或格式走 template-rename</translation>
    </message>
    <message>
        <source>智能重命名组</source>
        <translation>智能重命名组</translation>
    </message>
    <message>
        <source>让 AI 按成员内容给某个**组**起更贴切的名字，建议名会预填进组名编辑框等用户确认（不改文件名；改文件名走 smart-rename）；组 id 先用 list_groups 查</source>
        <translation>让 AI 按成员内容给某个**组**起更贴切的名字，建议名会预填进组名编辑框等用户确认（不改文件名；改文件名走 smart-rename）；组 id 先用 list_groups 查</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>找出符合条件的文件：在画布上高亮命中卡并报数，只读、不改画布不碰文件；「找一下/搜一搜/哪些文件是…」走这里，只要数量不要高亮走 count</source>
        <translation>找出符合条件的文件：在画布上高亮命中卡并报数，只读、不改画布不碰文件；「找一下/搜一搜/哪些文件是…」走这里，只要数量不要高亮走 count</translation>
    </message>
    <message>
        <source>打开、预览或定位</source>
        <translation>打开、预览或定位</translation>
    </message>
    <message>
        <source>对文件执行只读动作：open 用系统默认应用打开，preview 在白板内预览，reveal 在 Finder 中定位；singular 必填，predicate 多命中必须带非空核心 query</source>
        <translation>对文件执行只读动作：open 用系统默认应用打开，preview 在白板内预览，reveal 在文件管理器中定位；singular 必填，predicate 多命中必须带非空核心 query</translation>
    </message>
    <message>
        <source>展开或折叠组</source>
        <translation>展开或折叠组</translation>
    </message>
    <message>
        <source>展开或折叠画布组；groups.all 作用于全部组，groups.groupIds 作用于指定组；按名字指称时先用 list_groups 查组 id；ScopeSpec 固定 wholeSpace</source>
        <translation>展开或折叠画布组；groups.all 作用于全部组，groups.groupIds 作用于指定组；按名字指称时先用 list_groups 查组 id；ScopeSpec 固定 wholeSpace</translation>
    </message>
    <message>
        <source>收纳或恢复组位</source>
        <translation>收纳或恢复组位</translation>
    </message>
    <message>
        <source>收纳全部画布组，或把仍在收纳态的组恢复原位；direction 只允许 stowAll、restorePositions；ScopeSpec 固定 wholeSpace</source>
        <translation>收纳全部画布组，或把仍在收纳态的组恢复原位；direction 只允许 stowAll、restorePositions；ScopeSpec 固定 wholeSpace</translation>
    </message>
    <message>
        <source>移入阶段</source>
        <translation>移入阶段</translation>
    </message>
    <message>
        <source>把 scope 内的文件移入某个流程框架的某个阶段：groupId=框架 id，slot=阶段 id（也可填阶段名，或 &quot;unsorted&quot;=未分列区），两者取自组数据节或 list_groups 披露的 id；不在该框架里的文件会被移入该框架并落到该阶段末尾；用户选中了文件就用 currentSelection；日历框架的 slot 填具体 YYYY-MM-DD（可在当前视窗外），unsorted 取消安排；日期只属于本空间放置，不改文件属性</source>
        <translation>把 scope 内的文件移入某个流程框架的某个阶段：groupId=框架 id，slot=阶段 id（也可填阶段名，或 &quot;unsorted&quot;=未分列区），两者取自组数据节或 list_groups 披露的 id；不在该框架里的文件会被移入该框架并落到该阶段末尾；用户选中了文件就用 currentSelection；日历框架的 slot 填具体 YYYY-MM-DD（可在当前视窗外），unsorted 取消安排；日期只属于本空间放置，不改文件属性</translation>
    </message>
    <message>
        <source>按规则分阶段</source>
        <translation>按规则分阶段</translation>
    </message>
    <message>
        <source>对某个流程框架按一组「谓词→阶段」规则做确定性分阶段：groupId=框架 id，rules=[{slot:阶段 id 或阶段名, predicate:谓词}]（非空，按顺序首个命中生效，都不命中的文件留在原处），input=&quot;unsorted&quot;（默认，只处理未分列区）或 &quot;all&quot;（整个框架的直属文件）；scope 用 {&quot;wholeSpace&quot;:{}}</source>
        <translation>对某个流程框架按一组「谓词→阶段」规则做确定性分阶段：groupId=框架 id，rules=[{slot:阶段 id 或阶段名, predicate:谓词}]（非空，按顺序首个命中生效，都不命中的文件留在原处），input=&quot;unsorted&quot;（默认，只处理未分列区）或 &quot;all&quot;（整个框架的直属文件）；scope 用 {&quot;wholeSpace&quot;:{}}</translation>
    </message>
    <message>
        <source>查组结构</source>
        <translation>查组结构</translation>
    </message>
    <message>
        <source>列出当前空间的全部组：组 id、名字、直接卡数、子组数、全部成员数、用户意图、AI 简介，外加散卡数；要按组查文件/统计前先用它拿组 id</source>
        <translation>列出当前空间的全部组：组 id、名字、直接卡数、子组数、全部成员数、用户意图、AI 简介，外加散卡数；要按组查文件/统计前先用它拿组 id</translation>
    </message>
    <message>
        <source>查文件</source>
        <translation>查文件</translation>
    </message>
    <message>
        <source>按谓词或组 id 查文件，返回总数与文件行（可选字段投影、limit 条数；limit=0 只要总数=纯统计）；组 id 先用 list_groups 拿</source>
        <translation>按谓词或组 id 查文件，返回总数与文件行（可选字段投影、limit 条数；limit=0 只要总数=纯统计）；组 id 先用 list_groups 拿</translation>
    </message>
    <message>
        <source>读文件理解</source>
        <translation>读文件理解</translation>
    </message>
    <message>
        <source>按文件 id 读 AI 理解全文（用途/主题/实体/标签/备注+内容摘要全文），回答内容级问题用它；一次最多 %lld 个 id（id 先用 query_cards 拿）</source>
        <translation>按文件 id 读 AI 理解全文（用途/主题/实体/标签/备注+内容摘要全文），回答内容级问题用它；一次最多 %lld 个 id（id 先用 query_cards 拿）</translation>
    </message>
    <message numerus="yes">
        <source>查了 %1$lld 步仍未收敛。查证路径：%2$@</source>
        <translation>
            <numerusform>查了 %1$lld 步仍未收敛。查证路径：%2$@</numerusform>
        </translation>
    </message>
    <message>
        <source>%1$@%2$@：%3$@</source>
        <translation>%1$@%2$@：%3$@</translation>
    </message>
    <message>
        <source>%1$@%2$@</source>
        <translation>%1$@%2$@</translation>
    </message>
    <message>
        <source>且</source>
        <translation>且</translation>
    </message>
    <message>
        <source>或</source>
        <translation>或</translation>
    </message>
    <message>
        <source>（%@）</source>
        <translation>（%@）</translation>
    </message>
    <message>
        <source>&quot;%@&quot;</source>
        <translation>&quot;%@&quot;</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>%1$@含 &quot;%2$@&quot;</source>
        <translation>%1$@含 &quot;%2$@&quot;</translation>
    </message>
    <message>
        <source>%1$@是 &quot;%2$@&quot;</source>
        <translation>%1$@是 &quot;%2$@&quot;</translation>
    </message>
    <message>
        <source>%1$@包含 &quot;%2$@&quot;</source>
        <translation>%1$@包含 &quot;%2$@&quot;</translation>
    </message>
    <message>
        <source>%1$@含 %2$@ 之一</source>
        <translation>%1$@含 %2$@ 之一</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>文件名</translation>
    </message>
    <message>
        <source>上级文件夹</source>
        <translation>上级文件夹</translation>
    </message>
    <message>
        <source>在阶段「%@」</source>
        <translation>在阶段「%@」</translation>
    </message>
    <message>
        <source>在框架的未分阶段区</source>
        <translation>在框架的未分阶段区</translation>
    </message>
    <message>
        <source>类型是%@</source>
        <translation>类型是%@</translation>
    </message>
    <message>
        <source>类型属于 %@</source>
        <translation>类型属于 %@</translation>
    </message>
    <message numerus="yes">
        <source>最近 %lld 天内修改</source>
        <translation>
            <numerusform>最近 %lld 天内修改</numerusform>
        </translation>
    </message>
    <message>
        <source>修改日期早于 %@</source>
        <translation>修改日期早于 %@</translation>
    </message>
    <message>
        <source>修改日期晚于 %@</source>
        <translation>修改日期晚于 %@</translation>
    </message>
    <message>
        <source>选中的文件</source>
        <translation>选中的文件</translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>全部文件</translation>
    </message>
    <message numerus="yes">
        <source>命中 %lld 张</source>
        <translation>
            <numerusform>命中 %lld 张</numerusform>
        </translation>
    </message>
    <message>
        <source>（注意：画布选区已变化，本命令仍作用于提交时选中的文件）</source>
        <translation>（注意：画布选区已变化，本命令仍作用于提交时选中的文件）</translation>
    </message>
    <message>
        <source>范围：〔%1$@〕；命中：%2$lld；将打开：%3$lld；尚未解读：%4$lld。将用每个文件的系统默认应用打开吗？Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。</source>
        <translation>范围：〔%1$@〕；命中：%2$lld；将打开：%3$lld；尚未解读：%4$lld。将用每个文件的系统默认应用打开吗？Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。</translation>
    </message>
    <message>
        <source>正在%1$@…（%2$lld/%3$lld）</source>
        <translation>正在%1$@…（%2$lld/%3$lld）</translation>
    </message>
    <message>
        <source>正在%1$@…（%2$lld/%3$lld｜已读取 %4$lld 个文件的解读摘要并发送给 AI）</source>
        <translation>正在%1$@…（%2$lld/%3$lld｜已读取 %4$lld 个文件的解读摘要并发送给 AI）</translation>
    </message>
    <message>
        <source>（查证 %1$lld 步：%2$@）</source>
        <translation>（查证 %1$lld 步：%2$@）</translation>
    </message>
    <message>
        <source>（已读取 %lld 个文件的解读摘要并发送给 AI）</source>
        <translation>（已读取 %lld 个文件的解读摘要并发送给 AI）</translation>
    </message>
    <message>
        <source>折叠全部组（将更改 %lld 个组）</source>
        <translation>折叠全部组（将更改 %lld 个组）</translation>
    </message>
    <message>
        <source>展开全部组（将更改 %lld 个组）</source>
        <translation>展开全部组（将更改 %lld 个组）</translation>
    </message>
    <message>
        <source>折叠 %lld 个指定组</source>
        <translation>折叠 %lld 个指定组</translation>
    </message>
    <message>
        <source>展开 %lld 个指定组</source>
        <translation>展开 %lld 个指定组</translation>
    </message>
    <message>
        <source>把〔%1$@〕的文件（命中 %2$lld 张）%3$@</source>
        <translation>把〔%1$@〕的文件（命中 %2$lld 张）%3$@</translation>
    </message>
    <message>
        <source>把〔%1$@〕的文件（命中 %2$lld 张，另 %3$lld 张尚未解读）%4$@</source>
        <translation>把〔%1$@〕的文件（命中 %2$lld 张，另 %3$lld 张尚未解读）%4$@</translation>
    </message>
    <message>
        <source>（另 %lld 张尚未解读）</source>
        <translation>（另 %lld 张尚未解读）</translation>
    </message>
    <message>
        <source>拢成组『%@』</source>
        <translation>拢成组『%@』</translation>
    </message>
    <message>
        <source>按%@重新分组</source>
        <translation>按%@重新分组</translation>
    </message>
    <message>
        <source>按%1$@重新分组为 %2$lld 组</source>
        <translation>按%1$@重新分组为 %2$lld 组</translation>
    </message>
    <message>
        <source>（另 %lld 张未分组）</source>
        <translation>（另 %lld 张未分组）</translation>
    </message>
    <message>
        <source>将组『%1$@』（%2$lld 个文件）按%3$@拆分；计划子组数：%4$lld，留在原组的文件数：%5$lld。</source>
        <translation>将组『%1$@』（%2$lld 个文件）按%3$@拆分；计划子组数：%4$lld，留在原组的文件数：%5$lld。</translation>
    </message>
    <message>
        <source>将目标组（%1$lld 个文件）按%2$@拆分；计划子组数：%3$lld，留在原组的文件数：%4$lld。</source>
        <translation>将目标组（%1$lld 个文件）按%2$@拆分；计划子组数：%3$lld，留在原组的文件数：%4$lld。</translation>
    </message>
    <message>
        <source>（另 %lld 张尚未解读，均在该组之外，不影响本次拆分）</source>
        <translation>（另 %lld 张尚未解读，均在该组之外，不影响本次拆分）</translation>
    </message>
    <message>
        <source>移回未分阶段</source>
        <translation>移回未分阶段</translation>
    </message>
    <message>
        <source>按规则把「%1$@」的 %2$lld 张分到 %3$lld 个阶段，%4$lld 张未匹配留在原处</source>
        <translation>按规则把「%1$@」的 %2$lld 张分到 %3$lld 个阶段，%4$lld 张未匹配留在原处</translation>
    </message>
    <message>
        <source>目标框架</source>
        <translation>目标框架</translation>
    </message>
    <message>
        <source>指定维度</source>
        <translation>指定维度</translation>
    </message>
    <message>
        <source>让 AI 建议新名字</source>
        <translation>让 AI 建议新名字</translation>
    </message>
    <message>
        <source>按模板『%@』重命名</source>
        <translation>按模板『%@』重命名</translation>
    </message>
    <message>
        <source>让 AI 建议新名字（%lld 条建议，确认后到详情里审阅）</source>
        <translation>让 AI 建议新名字（%lld 条建议，确认后到详情里审阅）</translation>
    </message>
    <message>
        <source>让 AI 建议新名字（%1$lld 条建议，跳过 %2$lld 个，确认后到详情里审阅）</source>
        <translation>让 AI 建议新名字（%1$lld 条建议，跳过 %2$lld 个，确认后到详情里审阅）</translation>
    </message>
    <message>
        <source>按模板『%1$@』重命名（%2$lld 条建议，跳过 %3$lld 个，确认后到详情里审阅）</source>
        <translation>按模板『%1$@』重命名（%2$lld 条建议，跳过 %3$lld 个，确认后到详情里审阅）</translation>
    </message>
    <message>
        <source>按模板『%1$@』重命名（%2$lld 条建议，确认后到详情里审阅）</source>
        <translation>按模板『%1$@』重命名（%2$lld 条建议，确认后到详情里审阅）</translation>
    </message>
    <message>
        <source>执行「%@」</source>
        <translation>执行「%@」</translation>
    </message>
    <message>
        <source>
（另 %lld 张尚未解读，结果可能不完整）</source>
        <translation>
（另 %lld 张尚未解读，结果可能不完整）</translation>
    </message>
    <message>
        <source>
（这些文件当前不可读，无法补解读。）</source>
        <translation>
（这些文件当前不可读，无法补解读。）</translation>
    </message>
    <message>
        <source>
这批含 %lld 张图片；未配置视觉模型时只依据文件名和文字识别，可能无法判断画面内容。</source>
        <translation>
这批含 %lld 张图片；未配置视觉模型时只依据文件名和文字识别，可能无法判断画面内容。</translation>
    </message>
    <message>
        <source>已取消这条命令。</source>
        <translation>已取消这条命令。</translation>
    </message>
    <message>
        <source>已放弃这条命令。</source>
        <translation>已放弃这条命令。</translation>
    </message>
    <message>
        <source>命中 0 张：%lld 张文件尚未解读，无法按语义筛选。</source>
        <translation>命中 0 张：%lld 张文件尚未解读，无法按语义筛选。</translation>
    </message>
    <message>
        <source>命中 0 张：%lld 张文件尚未解读，且这些文件当前不可读，无法补解读。</source>
        <translation>命中 0 张：%lld 张文件尚未解读，且这些文件当前不可读，无法补解读。</translation>
    </message>
    <message>
        <source>解读完成：命中仍为 0 张。</source>
        <translation>解读完成：命中仍为 0 张。</translation>
    </message>
    <message>
        <source>解读完成：命中仍为 0 张，另 %lld 张未能解读（在详情里可查看原因并重试）。</source>
        <translation>解读完成：命中仍为 0 张，另 %lld 张未能解读（在详情里可查看原因并重试）。</translation>
    </message>
    <message>
        <source>解读完成：命中仍为 0 张，另 %lld 张尚未解读——重试这条命令可继续补解读。</source>
        <translation>解读完成：命中仍为 0 张，另 %lld 张尚未解读——重试这条命令可继续补解读。</translation>
    </message>
    <message>
        <source>AI 未配置或不可用，请在设置里配置后再试。</source>
        <translation>AI 未配置或不可用，请在设置里配置后再试。</translation>
    </message>
    <message>
        <source>AI 连接出了点问题，稍后再试。</source>
        <translation>AI 连接出了点问题，稍后再试。</translation>
    </message>
    <message>
        <source>没太听懂这条指令，换个说法试试？</source>
        <translation>没太听懂这条指令，换个说法试试？</translation>
    </message>
    <message>
        <source>这个操作只支持整个空间，不能只对选中或筛选出的文件做。</source>
        <translation>这个操作只支持整个空间，不能只对选中或筛选出的文件做。</translation>
    </message>
    <message>
        <source>提交这条命令时有选中的文件，这个操作会优先作用于选区；若要按描述找其他文件，请先清除选区再试。</source>
        <translation>提交这条命令时有选中的文件，这个操作会优先作用于选区；若要按描述找其他文件，请先清除选区再试。</translation>
    </message>
    <message>
        <source>已选中框架「%@」，这条命令却落到了别的框架；要处理别的框架请说出它的名字，或先取消选中。</source>
        <translation>已选中框架「%@」，这条命令却落到了别的框架；要处理别的框架请说出它的名字，或先取消选中。</translation>
    </message>
    <message>
        <source>画布上有多个框架，请先选中一个框架，或说出框架名。</source>
        <translation>画布上有多个框架，请先选中一个框架，或说出框架名。</translation>
    </message>
    <message>
        <source>指定的组不存在或已解散，请重新选择后再试。</source>
        <translation>指定的组不存在或已解散，请重新选择后再试。</translation>
    </message>
    <message>
        <source>AI 模型当前不可用，请稍后重试。</source>
        <translation>AI 模型当前不可用，请稍后重试。</translation>
    </message>
    <message>
        <source>AI 请求无法构造，换个说法或稍后再试。</source>
        <translation>AI 请求无法构造，换个说法或稍后再试。</translation>
    </message>
    <message>
        <source>AI 返回无法解析，换个说法或稍后再试。</source>
        <translation>AI 返回无法解析，换个说法或稍后再试。</translation>
    </message>
    <message>
        <source>AI 请求过于频繁，请稍后重试。</source>
        <translation>AI 请求过于频繁，请稍后重试。</translation>
    </message>
    <message>
        <source>未启用 Zelvo 内置额度；你仍可在设置中配置自己的 API Key。</source>
        <translation>未启用 Zelvo 内置额度；你仍可在设置中配置自己的 API Key。</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完；也可以改用自己的 Key。</source>
        <translation>Zelvo 内置额度已用完；也可以改用自己的 Key。</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完；也可以改用自己的 Key。</source>
        <translation>Zelvo 本月免费额度已用完；也可以改用自己的 Key。</translation>
    </message>
    <message>
        <source>出了点问题，没能执行。</source>
        <translation>出了点问题，没能执行。</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再重命名</source>
        <translation>有整理或重命名正在进行，先完成或关闭它再重命名</translation>
    </message>
    <message>
        <source>上一次操作的结果还在面板上，先确认或关闭它再重命名</source>
        <translation>上一次操作的结果还在面板上，先确认或关闭它再重命名</translation>
    </message>
    <message>
        <source>期间有新的搜索输入，这条搜索命令的结果未上屏；需要时请重新执行。</source>
        <translation>期间有新的搜索输入，这条搜索命令的结果未上屏；需要时请重新执行。</translation>
    </message>
    <message>
        <source>没有可打开的文件</source>
        <translation>没有可打开的文件</translation>
    </message>
    <message>
        <source>没有可定位的文件</source>
        <translation>没有可定位的文件</translation>
    </message>
    <message numerus="yes">
        <source>已打开 %lld 个文件</source>
        <translation>
            <numerusform>已打开 %lld 个文件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已在 Finder 中定位 %lld 个文件</source>
        <translation>
            <numerusform>已在文件管理器中定位 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可预览的文件</source>
        <translation>没有可预览的文件</translation>
    </message>
    <message>
        <source>共 %1$lld 个文件，已先看前 %2$lld 个；请缩小范围后继续预览</source>
        <translation>共 %1$lld 个文件，已先看前 %2$lld 个；请缩小范围后继续预览</translation>
    </message>
    <message numerus="yes">
        <source>已并排预览 %lld 个文件</source>
        <translation>
            <numerusform>已并排预览 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>审阅栏打开时暂时不能显示文件预览</source>
        <translation>审阅栏打开时暂时不能显示文件预览</translation>
    </message>
    <message>
        <source>当前无法显示文件预览</source>
        <translation>当前无法显示文件预览</translation>
    </message>
    <message>
        <source>这个文件在折叠的组里，展开该组后再预览</source>
        <translation>这个文件在折叠的组里，展开该组后再预览</translation>
    </message>
    <message numerus="yes">
        <source>已预览 %lld 个文件</source>
        <translation>
            <numerusform>已预览 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可重命名的文件</source>
        <translation>没有可重命名的文件</translation>
    </message>
    <message>
        <source>Zelvo AI 额度已用完</source>
        <translation>Zelvo AI 额度已用完</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停</source>
        <translation>Zelvo AI 已暂停</translation>
    </message>
    <message>
        <source>Zelvo AI 正在维护</source>
        <translation>Zelvo AI 正在维护</translation>
    </message>
    <message>
        <source>充值后即可继续整理；也可以改用自己的 Key。</source>
        <translation>充值后即可继续整理；也可以改用自己的 Key。</translation>
    </message>
    <message>
        <source>付费额度为负（通常因退款），充值后自动恢复。</source>
        <translation>付费额度为负（通常因退款），充值后自动恢复。</translation>
    </message>
    <message>
        <source>请稍后再试；也可以改用自己的 Key。</source>
        <translation>请稍后再试；也可以改用自己的 Key。</translation>
    </message>
    <message>
        <source>想怎么整理就怎么说，比如「把文件名带“发票”的放到一起」</source>
        <translation>想怎么整理就怎么说，比如「把文件名带“发票”的放到一起」</translation>
    </message>
    <message>
        <source>问 Zelvo</source>
        <translation>问 Zelvo</translation>
    </message>
    <message>
        <source>还没设置 AI，去「设置 › AI」完成</source>
        <translation>还没设置 AI，去「设置 › AI」完成</translation>
    </message>
    <message>
        <source>最近一次 AI 调用失败：%@</source>
        <translation>最近一次 AI 调用失败：%@</translation>
    </message>
    <message>
        <source>思考中…</source>
        <translation>思考中…</translation>
    </message>
    <message>
        <source>正在解读 %lld/%lld…</source>
        <translation>正在解读 %lld/%lld…</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>执行</translation>
    </message>
    <message numerus="yes">
        <source>先解读 %lld 个文件再算</source>
        <translation>
            <numerusform>先解读 %lld 个文件再算</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>先解读这 %lld 个文件</source>
        <translation>
            <numerusform>先解读这 %lld 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>有新结果</source>
        <translation>有新结果</translation>
    </message>
    <message>
        <source>有未读错误</source>
        <translation>有未读错误</translation>
    </message>
    <message>
        <source>应用所选（%lld）</source>
        <translation>应用所选（%lld）</translation>
    </message>
    <message>
        <source>提个建议</source>
        <translation>提个建议</translation>
    </message>
    <message>
        <source>⌘K</source>
        <translation>Ctrl+K</translation>
    </message>
    <message>
        <source>材料清单：%@
请先检查清单中的原文件、组结构和备注，在这里补充任务后自行发送。</source>
        <translation>材料清单：%@
请先检查清单中的原文件、组结构和备注，在这里补充任务后自行发送。</translation>
    </message>
    <message>
        <source>无法读取原文件，请检查后重新投放：%@</source>
        <translation>无法读取原文件，请检查后重新投放：%@</translation>
    </message>
    <message>
        <source>此项目不能作为文件材料交付，请选择普通文件：%@</source>
        <translation>此项目不能作为文件材料交付，请选择普通文件：%@</translation>
    </message>
    <message>
        <source>请先选择文件或组。</source>
        <translation>请先选择文件或组。</translation>
    </message>
    <message>
        <source>所选材料已变化，请重新选择。</source>
        <translation>所选材料已变化，请重新选择。</translation>
    </message>
    <message>
        <source>目标任务不可用，请重新选择。</source>
        <translation>目标任务不可用，请重新选择。</translation>
    </message>
    <message>
        <source>材料链接过长，请减少本次文件数量后重试。</source>
        <translation>材料链接过长，请减少本次文件数量后重试。</translation>
    </message>
    <message>
        <source>无法读取 ChatGPT 本机任务。请检查客户端安装后重试，或选择新任务。</source>
        <translation>无法读取 ChatGPT 本机任务。请检查客户端安装后重试，或选择新任务。</translation>
    </message>
    <message>
        <source>应用已不可用，请检查安装后重试。</source>
        <translation>应用已不可用，请检查安装后重试。</translation>
    </message>
    <message>
        <source>在 %@ 中继续</source>
        <translation>在 %@ 中继续</translation>
    </message>
    <message>
        <source>发所选给 AI</source>
        <translation>发所选给 AI</translation>
    </message>
    <message>
        <source>Cowork · 新任务</source>
        <translation>Cowork · 新任务</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个此前准备过，本次仍保留</source>
        <translation>
            <numerusform>%lld 个此前准备过，本次仍保留</numerusform>
        </translation>
    </message>
    <message>
        <source>新任务的提示按客户端统计，不代表同一会话已经接收。</source>
        <translation>新任务的提示按客户端统计，不代表同一会话已经接收。</translation>
    </message>
    <message>
        <source>新任务</source>
        <translation>新任务</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>更改</translation>
    </message>
    <message>
        <source>打开后，确认材料、补充任务并自行发送。</source>
        <translation>打开后，确认材料、补充任务并自行发送。</translation>
    </message>
    <message>
        <source>将复制材料说明。打开任务后，请自行粘贴并发送。</source>
        <translation>将复制材料说明。打开任务后，请自行粘贴并发送。</translation>
    </message>
    <message>
        <source>引用原文件，清单和备注固定。</source>
        <translation>引用原文件，清单和备注固定。</translation>
    </message>
    <message>
        <source>文件怎么保存</source>
        <translation>文件怎么保存</translation>
    </message>
    <message>
        <source>内容随后续修改变化；移动或删除原件可能导致读取失败。清单保存在「文稿 / Zelvo Materials」，可在工具坞设置中管理。</source>
        <translation>内容随后续修改变化；移动或删除原件可能导致读取失败。清单保存在「文档 / Zelvo Materials」，可在工具坞设置中管理。</translation>
    </message>
    <message>
        <source>选择任务</source>
        <translation>选择任务</translation>
    </message>
    <message>
        <source>刷新任务</source>
        <translation>刷新任务</translation>
    </message>
    <message>
        <source>搜索已加载的任务</source>
        <translation>搜索已加载的任务</translation>
    </message>
    <message>
        <source>本机已有任务</source>
        <translation>本机已有任务</translation>
    </message>
    <message>
        <source>没有匹配的本机任务。</source>
        <translation>没有匹配的本机任务。</translation>
    </message>
    <message>
        <source>加载更多</source>
        <translation>加载更多</translation>
    </message>
    <message>
        <source>你的草稿会保留</source>
        <translation>你的草稿会保留</translation>
    </message>
    <message>
        <source>未命名任务</source>
        <translation>未命名任务</translation>
    </message>
    <message>
        <source>正在准备并打开 %@…</source>
        <translation>正在准备并打开 %@…</translation>
    </message>
    <message>
        <source>文件已准备好</source>
        <translation>文件已准备好</translation>
    </message>
    <message>
        <source>未能完成打开，材料已保留</source>
        <translation>未能完成打开，材料已保留</translation>
    </message>
    <message>
        <source>说明已复制。请在 ChatGPT 中粘贴并发送。</source>
        <translation>说明已复制。请在 ChatGPT 中粘贴并发送。</translation>
    </message>
    <message>
        <source>请在 %@ 中检查材料并发送任务。</source>
        <translation>请在 %@ 中检查材料并发送任务。</translation>
    </message>
    <message>
        <source>复制说明</source>
        <translation>复制说明</translation>
    </message>
    <message>
        <source>显示文件清单</source>
        <translation>显示文件清单</translation>
    </message>
    <message>
        <source>检查应用</source>
        <translation>检查应用</translation>
    </message>
    <message>
        <source>准备并打开</source>
        <translation>准备并打开</translation>
    </message>
    <message>
        <source>复制并打开</source>
        <translation>复制并打开</translation>
    </message>
    <message>
        <source>无法准备材料</source>
        <translation>无法准备材料</translation>
    </message>
    <message>
        <source>无法把说明写入剪贴板。</source>
        <translation>无法把说明写入剪贴板。</translation>
    </message>
    <message>
        <source>无来源</source>
        <translation>无来源</translation>
    </message>
    <message>
        <source>%lld 个来源</source>
        <translation>%lld 个来源</translation>
    </message>
    <message>
        <source>%lld</source>
        <translation>%lld</translation>
    </message>
    <message>
        <source>忽略这个文件夹</source>
        <translation>忽略这个文件夹</translation>
    </message>
    <message>
        <source>此目录（含新增）不再报告新文件；可在空间设置中恢复</source>
        <translation>此目录（含新增）不再报告新文件；可在空间设置中恢复</translation>
    </message>
    <message>
        <source>以后不再提示这个文件</source>
        <translation>以后不再提示这个文件</translation>
    </message>
    <message>
        <source>审阅并移动…</source>
        <translation>审阅并移动…</translation>
    </message>
    <message>
        <source>整理时这里变成审阅栏</source>
        <translation>整理时这里变成审阅栏</translation>
    </message>
    <message>
        <source>给各组选文件夹并移动文件（先预览再执行）</source>
        <translation>给各组选文件夹并移动文件（先预览再执行）</translation>
    </message>
    <message>
        <source>把此组移到画布中央</source>
        <translation>把此组移到画布中央</translation>
    </message>
    <message>
        <source>全部加入，按文件夹成组</source>
        <translation>全部加入，按文件夹成组</translation>
    </message>
    <message>
        <source>确认·应用</source>
        <translation>确认·应用</translation>
    </message>
    <message>
        <source>忽略这条建议</source>
        <translation>忽略这条建议</translation>
    </message>
    <message>
        <source>组名建议 JSON 解析失败</source>
        <translation>组名建议 JSON 解析失败</translation>
    </message>
    <message>
        <source>重命名建议 JSON 解析失败</source>
        <translation>重命名建议 JSON 解析失败</translation>
    </message>
    <message>
        <source>该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。
数据库：%@
原因：%@</source>
        <translation>该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。
数据库：%@
原因：%@</translation>
    </message>
    <message>
        <source>只能打开应用</source>
        <translation>只能打开应用</translation>
    </message>
    <message>
        <source>松手发给 AI</source>
        <translation>松手发给 AI</translation>
    </message>
    <message>
        <source>发给 AI…</source>
        <translation>发给 AI…</translation>
    </message>
    <message>
        <source>未知的数据库迁移：%@</source>
        <translation>未知的数据库迁移：%@</translation>
    </message>
    <message>
        <source>数据库包含本版本无法识别的迁移：%@</source>
        <translation>数据库包含本版本无法识别的迁移：%@</translation>
    </message>
    <message>
        <source>文件中有其他应用的表（%@），但没有本应用的迁移记录</source>
        <translation>文件中有其他应用的表（%@），但没有本应用的迁移记录</translation>
    </message>
    <message>
        <source>无法写入孤儿修复的未完成升级标记（%@）</source>
        <translation>无法写入孤儿修复的未完成升级标记（%@）</translation>
    </message>
    <message>
        <source>无法安全修复外键孤儿行：%@</source>
        <translation>无法安全修复外键孤儿行：%@</translation>
    </message>
    <message>
        <source>为 %@ 冻结恢复点失败：%@</source>
        <translation>为 %@ 冻结恢复点失败：%@</translation>
    </message>
    <message>
        <source>QXT-135 历史身份合并后校验失败：%@</source>
        <translation>QXT-135 历史身份合并后校验失败：%@</translation>
    </message>
    <message>
        <source>孤儿修复前恢复点写入失败（%@）：%@</source>
        <translation>孤儿修复前恢复点写入失败（%@）：%@</translation>
    </message>
    <message>
        <source>孤儿修复前恢复点未通过迁移记录或 SQLite 完整性校验（%@）</source>
        <translation>孤儿修复前恢复点未通过迁移记录或 SQLite 完整性校验（%@）</translation>
    </message>
    <message>
        <source>%@ 个暂存架持有的文件引用其来源空间已不存在，而当前库版本不允许无来源引用</source>
        <translation>%@ 个暂存架持有的文件引用其来源空间已不存在，而当前库版本不允许无来源引用</translation>
    </message>
    <message>
        <source>恢复点仍含写权限（%@）</source>
        <translation>恢复点仍含写权限（%@）</translation>
    </message>
    <message>
        <source>备份未通过 %@ 迁移记录或 SQLite 完整性校验（%@）</source>
        <translation>备份未通过 %@ 迁移记录或 SQLite 完整性校验（%@）</translation>
    </message>
</context>
</TS>
