<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Kit</name>
    <message>
        <source>流程框架</source>
        <translation>Flow Frame</translation>
    </message>
    <message>
        <source>流程</source>
        <translation>Flow</translation>
    </message>
    <message>
        <source>日历框架</source>
        <translation>Calendar Frame</translation>
    </message>
    <message>
        <source>日历</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>待安排</source>
        <translation>Unscheduled</translation>
    </message>
    <message>
        <source>安排处理日期</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>调整日历视图</source>
        <translation>Adjust Calendar View</translation>
    </message>
    <message>
        <source>请拖到具体日期。</source>
        <translation>Drag onto a specific day.</translation>
    </message>
    <message>
        <source>%lld项</source>
        <translation>%lld items</translation>
    </message>
    <message>
        <source>把文件拖到某一天，或者让 AI 帮你安排。</source>
        <translation>Drag files onto a day, or let AI schedule them for you.</translation>
    </message>
    <message>
        <source>切换视图保留所有安排</source>
        <translation>Switching the view keeps every schedule</translation>
    </message>
    <message>
        <source>这一天还没有安排文件</source>
        <translation>No files are scheduled for this day yet</translation>
    </message>
    <message>
        <source>选择文件查看详情。拖到日期可调整安排。</source>
        <translation>Select a file to see its details. Drag it to a day to reschedule it.</translation>
    </message>
    <message>
        <source>当天文件</source>
        <translation>Files of the Day</translation>
    </message>
    <message>
        <source>暂无安排</source>
        <translation>Nothing Scheduled</translation>
    </message>
    <message>
        <source>%@前</source>
        <translation>Before %@</translation>
    </message>
    <message>
        <source>%@起</source>
        <translation>From %@</translation>
    </message>
    <message>
        <source>待处理</source>
        <translation>To Do</translation>
    </message>
    <message>
        <source>处理中</source>
        <translation>In Progress</translation>
    </message>
    <message>
        <source>已归档</source>
        <translation>Archived</translation>
    </message>
    <message numerus="yes">
        <source>最多同时对比 %lld 项</source>
        <translation>
            <numerusform>You can compare at most %lld item at a time</numerusform>
            <numerusform>You can compare at most %lld items at a time</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>常驻区已满（最多 %lld 个）——右键已钉图标可移除</source>
        <translation>
            <numerusform>The pinned area is full (%lld app at most) — right-click a pinned icon to remove it</numerusform>
            <numerusform>The pinned area is full (%lld apps at most) — right-click a pinned icon to remove it</numerusform>
        </translation>
    </message>
    <message>
        <source>无法启动「%@」</source>
        <translation>“%@” could not start</translation>
    </message>
    <message>
        <source>画布还没准备好，请稍后再试</source>
        <translation>The canvas isn&apos;t ready yet. Please try again in a moment.</translation>
    </message>
    <message>
        <source>组名建议已生成，但另一操作正在进行——请稍后再点「AI 重命名」</source>
        <translation>The group name suggestion is ready, but another action is in progress — click “AI Rename” again later</translation>
    </message>
    <message>
        <source>组名建议已生成，但另一个改名框开着——请稍后再点「AI 重命名」</source>
        <translation>The group name suggestion is ready, but another rename field is open — click “AI Rename” again later</translation>
    </message>
    <message>
        <source>组名建议生成失败，可稍后重试</source>
        <translation>Couldn&apos;t suggest a group name. You can try again later.</translation>
    </message>
    <message>
        <source>组名建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「AI 重命名」</source>
        <translation>The group name suggestion is ready, but an organize review is in progress — it was cancelled. Close the review bar, then click “AI Rename” again.</translation>
    </message>
    <message>
        <source>正在生成组名建议…</source>
        <translation>Suggesting a group name…</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能重命名</source>
        <translation>This space is archived and read-only; nothing can be renamed</translation>
    </message>
    <message>
        <source>找不到这个组</source>
        <translation>This group can&apos;t be found</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再改名</source>
        <translation>An organize or rename is in progress. Finish or close it before renaming.</translation>
    </message>
    <message>
        <source>组还是空的，无法按内容起名</source>
        <translation>The group is still empty, so it can&apos;t be named from its contents</translation>
    </message>
    <message>
        <source>正在生成组名建议，稍等</source>
        <translation>A group name is being suggested. Please wait.</translation>
    </message>
    <message>
        <source>AI 未配置，无法生成组名建议</source>
        <translation>AI isn&apos;t set up, so no group name can be suggested</translation>
    </message>
    <message numerus="yes">
        <source>正在给 %lld 张散卡找组，建议就绪后到「新建议」里确认</source>
        <translation>
            <numerusform>Finding a group for %lld loose card. When the suggestion is ready, confirm it in “New Suggestions”</numerusform>
            <numerusform>Finding groups for %lld loose cards. When the suggestions are ready, confirm them in “New Suggestions”</numerusform>
        </translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能放进组</source>
        <translation>This space is archived and read-only; cards can&apos;t be put into groups</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再放进组</source>
        <translation>An organize or rename is in progress. Finish or close it before putting cards into groups.</translation>
    </message>
    <message>
        <source>没有要放进组的散卡</source>
        <translation>There are no loose cards to put into groups</translation>
    </message>
    <message>
        <source>正在给散卡找组</source>
        <translation>Finding groups for loose cards</translation>
    </message>
    <message>
        <source>整理审阅进行中，本次放进组已取消——关闭审阅栏后可再点「放进组」</source>
        <translation>An organize review is in progress, so putting cards into groups was cancelled — close the review bar, then click “Put into Groups” again</translation>
    </message>
    <message>
        <source>放进组的建议已生成，但整理审阅进行中——本次已取消，关闭审阅栏后可再点「放进组」</source>
        <translation>The group suggestions are ready, but an organize review is in progress — they were cancelled. Close the review bar, then click “Put into Groups” again.</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张散卡，未参与本次放进组，保持不动</source>
        <translation>
            <numerusform>%lld file has several loose cards; it was left out and stays where it is</numerusform>
            <numerusform>%lld files have several loose cards; they were left out and stay where they are</numerusform>
        </translation>
    </message>
    <message>
        <source>要放进组的文件都有多张散卡，一张也没放</source>
        <translation>Every file to be put into a group has several loose cards, so none was placed</translation>
    </message>
    <message>
        <source>画布上还没有组或框架，散卡没有地方可放</source>
        <translation>The canvas has no groups or frames yet, so there&apos;s nowhere to put loose cards</translation>
    </message>
    <message numerus="yes">
        <source>没找到合适的组，%lld 张散卡保持原样</source>
        <translation>
            <numerusform>No suitable group found; %lld loose card stays as it was</numerusform>
            <numerusform>No suitable group found; %lld loose cards stay as they were</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>散卡较多，本次先放一批；其余 %lld 张未参与，处理完可再点「放进组」继续</source>
        <translation>
            <numerusform>There are many loose cards, so one batch was placed; %lld card was left out — click “Put into Groups” again to continue</numerusform>
            <numerusform>There are many loose cards, so one batch was placed; %lld cards were left out — click “Put into Groups” again to continue</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张卡片，未参与本轮，保持不动</source>
        <translation>
            <numerusform>%lld file has several cards; it was left out and stays where it is</numerusform>
            <numerusform>%lld files have several cards; they were left out and stay where they are</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件有多张卡片，未参与本轮，仍留在父组</source>
        <translation>
            <numerusform>%lld file has several cards; it was left out and stays in the parent group</numerusform>
            <numerusform>%lld files have several cards; they were left out and stay in the parent group</numerusform>
        </translation>
    </message>
    <message>
        <source>空间里的文件都有多张卡片，没有整理</source>
        <translation>Every file in the space has several cards, so nothing was organized</translation>
    </message>
    <message>
        <source>选中的文件都有多张卡片，没有分组。每个文件只选一张卡片再试</source>
        <translation>Every selected file has several cards, so nothing was grouped. Select one card per file and try again.</translation>
    </message>
    <message>
        <source>组里的文件都有多张卡片，没有拆分</source>
        <translation>Every file in the group has several cards, so the group wasn&apos;t split</translation>
    </message>
    <message numerus="yes">
        <source>已拆分『%1$@』（%2$lld 子组）——⌘Z 撤销</source>
        <translation>
            <numerusform>Split “%1$@” (%2$lld subgroup) — Ctrl+Z to undo</numerusform>
            <numerusform>Split “%1$@” (%2$lld subgroups) — Ctrl+Z to undo</numerusform>
        </translation>
    </message>
    <message>
        <source>组的结构已变化，没有拆分</source>
        <translation>The group&apos;s structure has changed, so it wasn&apos;t split</translation>
    </message>
    <message>
        <source>组是空的，没有拆分</source>
        <translation>The group is empty, so it wasn&apos;t split</translation>
    </message>
    <message>
        <source>%@未产生有效分法（文件太相似或太少），画布未变化</source>
        <translation>%@ found no useful division (the files are too similar or too few); the canvas is unchanged</translation>
    </message>
    <message>
        <source>%@中途失败，可 ⌘Z 恢复到拆分前</source>
        <translation>%@ failed partway; press Ctrl+Z to return to the state before the split</translation>
    </message>
    <message numerus="yes">
        <source>%2$@（按%1$@，%3$lld 组）——⌘Z 撤销</source>
        <translation>
            <numerusform>%2$@ (by %1$@, %3$lld group) — Ctrl+Z to undo</numerusform>
            <numerusform>%2$@ (by %1$@, %3$lld groups) — Ctrl+Z to undo</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，解散 %lld 个既有子组</source>
        <translation>
            <numerusform>, dissolved %lld existing subgroup</numerusform>
            <numerusform>, dissolved %lld existing subgroups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，解散 %lld 个既有组</source>
        <translation>
            <numerusform>, dissolved %lld existing group</numerusform>
            <numerusform>, dissolved %lld existing groups</numerusform>
        </translation>
    </message>
    <message>
        <source>类型</source>
        <translation>type</translation>
    </message>
    <message>
        <source>扩展名</source>
        <translation>extension</translation>
    </message>
    <message>
        <source>修改日期</source>
        <translation>modification date</translation>
    </message>
    <message>
        <source>已整理</source>
        <translation>Organized</translation>
    </message>
    <message>
        <source>已分组</source>
        <translation>Grouped</translation>
    </message>
    <message>
        <source>已拆分</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>拆分</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>文件已丢失或被排除，无法重命名</source>
        <translation>The file is missing or excluded and can&apos;t be renamed</translation>
    </message>
    <message>
        <source>无法核验文件状态，请重试</source>
        <translation>Couldn&apos;t verify the file&apos;s state. Please try again.</translation>
    </message>
    <message>
        <source>文件已在废纸篓，无法重命名</source>
        <translation>The file is in the Trash and can&apos;t be renamed</translation>
    </message>
    <message>
        <source>AI 重命名失败：%@</source>
        <translation>AI rename failed: %@</translation>
    </message>
    <message>
        <source>AI 重命名未配置（请在设置中选择模型）</source>
        <translation>AI rename isn&apos;t set up (choose a model in Settings)</translation>
    </message>
    <message>
        <source>AI 模型当前不可用，请稍后重试</source>
        <translation>The AI model is unavailable right now. Please try again later.</translation>
    </message>
    <message>
        <source>AI 重命名网络错误：%@</source>
        <translation>AI rename network error: %@</translation>
    </message>
    <message>
        <source>AI 请求无法构造：%@</source>
        <translation>Couldn&apos;t build the AI request: %@</translation>
    </message>
    <message>
        <source>AI 返回无法解析：%@</source>
        <translation>Couldn&apos;t read the AI response: %@</translation>
    </message>
    <message>
        <source>AI 请求过于频繁，请稍后重试</source>
        <translation>Too many AI requests. Please try again later.</translation>
    </message>
    <message>
        <source>未启用 Zelvo 内置额度</source>
        <translation>Zelvo&apos;s built-in allowance isn&apos;t enabled</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完；也可以改用自己的 Key</source>
        <translation>Zelvo&apos;s built-in allowance is used up; you can also use your own key</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完；也可以改用自己的 Key</source>
        <translation>Zelvo&apos;s free allowance for this month is used up; you can also use your own key</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停：付费额度为负（通常因退款），充值后自动恢复。</source>
        <translation>Zelvo AI is paused: the paid balance is negative (usually after a refund). It resumes automatically after a top-up.</translation>
    </message>
    <message>
        <source>Zelvo AI 正在维护，请稍后再试；也可以改用自己的 Key。</source>
        <translation>Zelvo AI is under maintenance. Please try again later, or use your own key.</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Copied %1$lld card to “%2$@”</numerusform>
            <numerusform>Copied %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已移动 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Moved %1$lld card to “%2$@”</numerusform>
            <numerusform>Moved %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>，其中 %lld 张已在目标空间</source>
        <translation>
            <numerusform>, %lld of them already in the destination space</numerusform>
            <numerusform>, %lld of them already in the destination space</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1$lld 张卡片已在「%2$@」</source>
        <translation>
            <numerusform>%1$lld card is already in “%2$@”</numerusform>
            <numerusform>%1$lld cards are already in “%2$@”</numerusform>
        </translation>
    </message>
    <message>
        <source>目标空间「%@」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步</source>
        <translation>The space “%@” can&apos;t be changed right now (it&apos;s archived or busy); this step can be undone or redone once it can</translation>
    </message>
    <message>
        <source>正在放到画布…</source>
        <translation>Placing on the canvas…</translation>
    </message>
    <message>
        <source>此文件在当前空间有多处引用</source>
        <translation>This file has several cards in this space</translation>
    </message>
    <message>
        <source>创建卡片引用</source>
        <translation>Create Card Reference</translation>
    </message>
    <message>
        <source>移除卡片引用</source>
        <translation>Remove Card Reference</translation>
    </message>
    <message>
        <source>此文件有多处引用，请先选中要操作的卡片。</source>
        <translation>This file has several cards. Select the card to work on first.</translation>
    </message>
    <message>
        <source>范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。</source>
        <translation>Every file in scope has several cards, so nothing was organized. Select the cards to organize first.</translation>
    </message>
    <message>
        <source>画布散卡</source>
        <translation>Loose on Canvas</translation>
    </message>
    <message>
        <source>未分阶段</source>
        <translation>No Stage</translation>
    </message>
    <message>
        <source>找不到文件</source>
        <translation>File Not Found</translation>
    </message>
    <message>
        <source>待移动</source>
        <translation>Pending Move</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能改动</source>
        <translation>This space is archived and read-only; nothing can be changed</translation>
    </message>
    <message>
        <source>左对齐</source>
        <translation>Align Left</translation>
    </message>
    <message>
        <source>水平居中</source>
        <translation>Align Horizontal Centers</translation>
    </message>
    <message>
        <source>右对齐</source>
        <translation>Align Right</translation>
    </message>
    <message>
        <source>顶部对齐</source>
        <translation>Align Top</translation>
    </message>
    <message>
        <source>垂直居中</source>
        <translation>Align Vertical Centers</translation>
    </message>
    <message>
        <source>底部对齐</source>
        <translation>Align Bottom</translation>
    </message>
    <message>
        <source>水平等间距</source>
        <translation>Distribute Horizontally</translation>
    </message>
    <message>
        <source>垂直等间距</source>
        <translation>Distribute Vertically</translation>
    </message>
    <message numerus="yes">
        <source>%1$@ %2$lld 张卡片</source>
        <translation>
            <numerusform>%1$@ (%2$lld card)</numerusform>
            <numerusform>%1$@ (%2$lld cards)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 张卡片</source>
        <translation>
            <numerusform>Move %lld card</numerusform>
            <numerusform>Move %lld cards</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡移入暂存架</source>
        <translation>
            <numerusform>Move %lld card to the Shelf</numerusform>
            <numerusform>Move %lld cards to the Shelf</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡复制到暂存架</source>
        <translation>
            <numerusform>Copy %lld card to the Shelf</numerusform>
            <numerusform>Copy %lld cards to the Shelf</numerusform>
        </translation>
    </message>
    <message>
        <source>把组『%@』复制到暂存架</source>
        <translation>Copy Group “%@” to the Shelf</translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 个暂存项移到画布</source>
        <translation>
            <numerusform>Move %lld Shelf item to the Canvas</numerusform>
            <numerusform>Move %lld Shelf items to the Canvas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 个暂存项复制到画布</source>
        <translation>
            <numerusform>Copy %lld Shelf item to the Canvas</numerusform>
            <numerusform>Copy %lld Shelf items to the Canvas</numerusform>
        </translation>
    </message>
    <message>
        <source>从暂存架复制组『%@』到画布</source>
        <translation>Copy Group “%@” from the Shelf to the Canvas</translation>
    </message>
    <message>
        <source>把组『%@』移入暂存架</source>
        <translation>Move Group “%@” to the Shelf</translation>
    </message>
    <message>
        <source>从暂存架恢复组『%@』</source>
        <translation>Restore Group “%@” from the Shelf</translation>
    </message>
    <message numerus="yes">
        <source>复制 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Copy %1$lld card to “%2$@”</numerusform>
            <numerusform>Copy %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>移动 %1$lld 张卡片到「%2$@」</source>
        <translation>
            <numerusform>Move %1$lld card to “%2$@”</numerusform>
            <numerusform>Move %1$lld cards to “%2$@”</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张卡移出组</source>
        <translation>
            <numerusform>Move %lld card out of Its Group</numerusform>
            <numerusform>Move %lld cards out of Their Groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>把 %1$lld 张卡移入『%2$@』</source>
        <translation>
            <numerusform>Move %1$lld card into “%2$@”</numerusform>
            <numerusform>Move %1$lld cards into “%2$@”</numerusform>
        </translation>
    </message>
    <message>
        <source>置顶组『%@』</source>
        <translation>Bring Group “%@” to Front</translation>
    </message>
    <message>
        <source>移动组『%@』</source>
        <translation>Move Group “%@”</translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 个组</source>
        <translation>
            <numerusform>Move %lld group</numerusform>
            <numerusform>Move %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 个组</source>
        <translation>
            <numerusform>Stow %lld group</numerusform>
            <numerusform>Stow %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>恢复 %lld 个组位置</source>
        <translation>
            <numerusform>Restore the Position of %lld group</numerusform>
            <numerusform>Restore the Positions of %lld groups</numerusform>
        </translation>
    </message>
    <message>
        <source>重命名组『%1$@』→『%2$@』</source>
        <translation>Rename Group “%1$@” → “%2$@”</translation>
    </message>
    <message>
        <source>%1$@ · %2$@</source>
        <translation>%1$@ · %2$@</translation>
    </message>
    <message>
        <source>组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message numerus="yes">
        <source>建组『%1$@』（%2$lld 张卡）</source>
        <translation>
            <numerusform>Create Group “%1$@” (%2$lld card)</numerusform>
            <numerusform>Create Group “%1$@” (%2$lld cards)</numerusform>
        </translation>
    </message>
    <message>
        <source>解散组『%@』</source>
        <translation>Dissolve Group “%@”</translation>
    </message>
    <message>
        <source>移除组『%@』</source>
        <translation>Remove Group “%@”</translation>
    </message>
    <message>
        <source>折叠组『%@』</source>
        <translation>Collapse Group “%@”</translation>
    </message>
    <message>
        <source>展开组『%@』</source>
        <translation>Expand Group “%@”</translation>
    </message>
    <message>
        <source>折叠全部组（%lld 个）</source>
        <translation>Collapse All Groups (%lld)</translation>
    </message>
    <message>
        <source>展开全部组（%lld 个）</source>
        <translation>Expand All Groups (%lld)</translation>
    </message>
    <message numerus="yes">
        <source>折叠 %lld 个组</source>
        <translation>
            <numerusform>Collapse %lld group</numerusform>
            <numerusform>Collapse %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 个组</source>
        <translation>
            <numerusform>Expand %lld group</numerusform>
            <numerusform>Expand %lld groups</numerusform>
        </translation>
    </message>
    <message>
        <source>清除『%@』的目标文件夹</source>
        <translation>Clear the Destination Folder of “%@”</translation>
    </message>
    <message>
        <source>为『%@』设目标文件夹</source>
        <translation>Set the Destination Folder of “%@”</translation>
    </message>
    <message>
        <source>保留『%@』在原位</source>
        <translation>Keep “%@” in Place</translation>
    </message>
    <message>
        <source>恢复『%@』的移动</source>
        <translation>Restore the Move of “%@”</translation>
    </message>
    <message>
        <source>关联『%1$@』与『%2$@』</source>
        <translation>Link “%1$@” and “%2$@”</translation>
    </message>
    <message>
        <source>给关联加标签『%@』</source>
        <translation>Label Link “%@”</translation>
    </message>
    <message>
        <source>清除关联标签</source>
        <translation>Clear Link Label</translation>
    </message>
    <message>
        <source>取消关联方向</source>
        <translation>Remove Link Direction</translation>
    </message>
    <message>
        <source>设关联方向『%1$@』→『%2$@』</source>
        <translation>Set Link Direction “%1$@” → “%2$@”</translation>
    </message>
    <message>
        <source>删除『%1$@』与『%2$@』的关联</source>
        <translation>Remove the Link between “%1$@” and “%2$@”</translation>
    </message>
    <message>
        <source>展开『%@』预览</source>
        <translation>Expand the Preview of “%@”</translation>
    </message>
    <message>
        <source>收起『%@』预览</source>
        <translation>Collapse the Preview of “%@”</translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 张卡片预览</source>
        <translation>
            <numerusform>Expand %lld card preview</numerusform>
            <numerusform>Expand %lld card previews</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 张卡片预览</source>
        <translation>
            <numerusform>Collapse %lld card preview</numerusform>
            <numerusform>Collapse %lld card previews</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用 %lld 条放进组的建议</source>
        <translation>
            <numerusform>Apply %lld group suggestion</numerusform>
            <numerusform>Apply %lld group suggestions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>应用整理方案（%lld 组）</source>
        <translation>
            <numerusform>Apply Organize Plan (%lld group)</numerusform>
            <numerusform>Apply Organize Plan (%lld groups)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>按命令分组（%lld 组）</source>
        <translation>
            <numerusform>Group by Command (%lld group)</numerusform>
            <numerusform>Group by Command (%lld groups)</numerusform>
        </translation>
    </message>
    <message>
        <source>整理</source>
        <translation>Organize</translation>
    </message>
    <message>
        <source>动词·分组</source>
        <translation>Split into Groups</translation>
    </message>
    <message numerus="yes">
        <source>按%1$@%2$@（%3$lld 组）</source>
        <translation>
            <numerusform>%2$@ by %1$@ (%3$lld group)</numerusform>
            <numerusform>%2$@ by %1$@ (%3$lld groups)</numerusform>
        </translation>
    </message>
    <message>
        <source>拆分『%@』（失败）</source>
        <translation>Split “%@” (Failed)</translation>
    </message>
    <message numerus="yes">
        <source>拆分『%1$@』（%2$lld 子组）</source>
        <translation>
            <numerusform>Split “%1$@” (%2$lld subgroup)</numerusform>
            <numerusform>Split “%1$@” (%2$lld subgroups)</numerusform>
        </translation>
    </message>
    <message>
        <source>新建框架「%@」</source>
        <translation>New Frame “%@”</translation>
    </message>
    <message>
        <source>新建文件「%@」</source>
        <translation>New File “%@”</translation>
    </message>
    <message>
        <source>转换为流程框架「%@」</source>
        <translation>Convert to Flow Frame “%@”</translation>
    </message>
    <message>
        <source>转换为日历框架「%@」</source>
        <translation>Convert to Calendar Frame “%@”</translation>
    </message>
    <message>
        <source>默认文件夹里「%@」的编号已经用完，请先整理这个文件夹</source>
        <translation>Every numbered name of “%@” is taken in the default folder; tidy up the folder first</translation>
    </message>
    <message>
        <source>这个空间还没有默认文件夹</source>
        <translation>This space has no default folder yet</translation>
    </message>
    <message>
        <source>新阶段</source>
        <translation>New Stage</translation>
    </message>
    <message>
        <source>目标框架或阶段已变化，未执行</source>
        <translation>The frame or stage has changed; nothing was done</translation>
    </message>
    <message>
        <source>所选文件中有框架内子组里的文件：子组整组占一个阶段，请先把它拖出子组或整组移动</source>
        <translation>Some selected files are in a subgroup of the frame: a subgroup takes one stage as a whole. Drag them out of the subgroup first, or move the whole subgroup</translation>
    </message>
    <message>
        <source>部分文件未能移入阶段，已完成的部分可撤销</source>
        <translation>Some files could not be moved into the stage; what was done can be undone</translation>
    </message>
    <message>
        <source>转换为普通组「%@」</source>
        <translation>Convert to Plain Group “%@”</translation>
    </message>
    <message>
        <source>移入「%@」阶段</source>
        <translation>Move to Stage “%@”</translation>
    </message>
    <message>
        <source>调整阶段顺序</source>
        <translation>Reorder within Stage</translation>
    </message>
    <message>
        <source>修改阶段</source>
        <translation>Edit Stages</translation>
    </message>
    <message>
        <source>把「%@」移入框架「%@」</source>
        <translation>Move “%@” into Frame “%@”</translation>
    </message>
    <message numerus="yes">
        <source>把「%2$@」移入框架「%1$@」，拆开 %3$lld 个子组</source>
        <translation>
            <numerusform>Move “%2$@” into Frame “%1$@”, Unpacking %3$lld Subgroup</numerusform>
            <numerusform>Move “%2$@” into Frame “%1$@”, Unpacking %3$lld Subgroups</numerusform>
        </translation>
    </message>
    <message>
        <source>把「%@」移出框架「%@」</source>
        <translation>Move “%@” out of Frame “%@”</translation>
    </message>
    <message>
        <source>调整「%@」的阶段</source>
        <translation>Change the Stage of “%@”</translation>
    </message>
    <message>
        <source>按规则分阶段「%@」</source>
        <translation>Assign Stages by Rule in “%@”</translation>
    </message>
    <message>
        <source>无法核验文件位置，历史未恢复，请重试</source>
        <translation>Couldn&apos;t verify where the files are; the history wasn&apos;t restored. Please try again.</translation>
    </message>
    <message>
        <source>画布在此期间有了变化，撤销或重做未完成，请重试</source>
        <translation>The canvas changed meanwhile; the undo or redo wasn&apos;t done. Please try again.</translation>
    </message>
    <message>
        <source>显示为缩略图</source>
        <translation>Show as Thumbnails</translation>
    </message>
    <message>
        <source>显示为卡片</source>
        <translation>Show as Cards</translation>
    </message>
    <message>
        <source>改动文件</source>
        <translation>Change Files</translation>
    </message>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>撤销改动</source>
        <translation>Undo Changes</translation>
    </message>
    <message>
        <source>重试改动</source>
        <translation>Retry Changes</translation>
    </message>
    <message>
        <source>重试导出</source>
        <translation>Retry Export</translation>
    </message>
    <message>
        <source>重试撤销</source>
        <translation>Retry Undo</translation>
    </message>
    <message>
        <source>回滚改动</source>
        <translation>Roll Back Changes</translation>
    </message>
    <message>
        <source>回滚导出</source>
        <translation>Roll Back Export</translation>
    </message>
    <message>
        <source>结果记录不可读</source>
        <translation>Result record unreadable</translation>
    </message>
    <message>
        <source>%lld 完成</source>
        <translation>%lld done</translation>
    </message>
    <message>
        <source>%lld 失败</source>
        <translation>%lld failed</translation>
    </message>
    <message>
        <source>%lld 未执行</source>
        <translation>%lld not run</translation>
    </message>
    <message>
        <source>%lld 已还原</source>
        <translation>%lld restored</translation>
    </message>
    <message>
        <source> · </source>
        <translation> · </translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在废纸篓</source>
        <translation>Crash check: the file is already in the Trash</translation>
    </message>
    <message>
        <source>文件已在废纸篓，请先在 Finder 中还原</source>
        <translation>The file is in the Trash; restore it in the File Manager first</translation>
    </message>
    <message>
        <source>源文件已不存在</source>
        <translation>The source file no longer exists</translation>
    </message>
    <message>
        <source>无法移入废纸篓（该卷可能不支持废纸篓）：%@</source>
        <translation>Cannot move to the Trash (the volume may not support one): %@</translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在目标位</source>
        <translation>Crash check: the file is already at its destination</translation>
    </message>
    <message>
        <source>无还原句柄（文件仍在废纸篓，可手动还原）</source>
        <translation>No restore handle (the file is still in the Trash and can be restored by hand)</translation>
    </message>
    <message>
        <source>目标已变化（不再是普通文件），未覆盖</source>
        <translation>The target has changed (it is no longer a regular file); not overwritten</translation>
    </message>
    <message>
        <source>覆盖失败：目标无法移入废纸篓（%@）</source>
        <translation>Overwrite failed: the target could not be moved to the Trash (%@)</translation>
    </message>
    <message>
        <source>目标已被占用</source>
        <translation>The target is already taken</translation>
    </message>
    <message>
        <source>崩溃恢复判定：文件已在原位</source>
        <translation>Crash check: the file is already back in its original place</translation>
    </message>
    <message>
        <source>revert 失败：无废纸篓句柄（数据仍在废纸篓，可手动还原）</source>
        <translation>Revert failed: no Trash handle (the data is still in the Trash and can be restored by hand)</translation>
    </message>
    <message>
        <source>revert 失败：%@</source>
        <translation>Revert failed: %@</translation>
    </message>
    <message>
        <source>未执行（前项失败中止）</source>
        <translation>Not run (stopped after an earlier failure)</translation>
    </message>
    <message>
        <source>未知原因</source>
        <translation>Unknown reason</translation>
    </message>
    <message>
        <source>；原有目标文件已从废纸篓复位</source>
        <translation>; the former target file was put back from the Trash</translation>
    </message>
    <message>
        <source>；原有目标文件在废纸篓（%@）</source>
        <translation>; the former target file is in the Trash (%@)</translation>
    </message>
    <message>
        <source>源文件已变化（与计划记录不符），未移动</source>
        <translation>The source file has changed (it no longer matches the plan); not moved</translation>
    </message>
    <message>
        <source>revert 失败：目标位置的文件已不是本计划移动的文件，未还原</source>
        <translation>Revert failed: the file at the target is no longer the one this plan moved; not restored</translation>
    </message>
    <message>
        <source>字节完全一致（共 %lld 份）</source>
        <translation>Byte-for-byte identical (%lld copies)</translation>
    </message>
    <message>
        <source>同目录同类型（%1$@），主干「%2$@」相同，带标记：%3$@</source>
        <translation>Same folder and type (%1$@), same stem “%2$@”, with markers: %3$@</translation>
    </message>
    <message>
        <source>主干「%1$@」相同、日期递进，且内容高度相似（%2$lld%% 相同）</source>
        <translation>Same stem “%1$@”, later dates, and very similar content (%2$lld%% the same)</translation>
    </message>
    <message>
        <source>；修改时间与版本序一致</source>
        <translation>; modification times follow the version order</translation>
    </message>
    <message>
        <source>；⚠️修改时间与版本序不一致</source>
        <translation>; ⚠️ modification times do not follow the version order</translation>
    </message>
    <message>
        <source>；其中字节级相同：%@</source>
        <translation>; byte-for-byte identical among them: %@</translation>
    </message>
    <message>
        <source>RAW 原片与其修图参数/预览文件，按格式约定成套</source>
        <translation>RAW photo with its edit settings and preview files, a set by format convention</translation>
    </message>
    <message>
        <source>视频与其字幕文件，按格式约定成套</source>
        <translation>Video with its subtitle files, a set by format convention</translation>
    </message>
    <message>
        <source>Shapefile 主文件与其索引/属性/投影文件，按格式约定成套</source>
        <translation>Shapefile main file with its index, attribute and projection files, a set by format convention</translation>
    </message>
    <message>
        <source>无扩展名</source>
        <translation>no extension</translation>
    </message>
    <message>
        <source>括号序号副本</source>
        <translation>numbered copy in parentheses</translation>
    </message>
    <message>
        <source>copy 标记</source>
        <translation>“copy” marker</translation>
    </message>
    <message>
        <source>copy of 前缀</source>
        <translation>“copy of” prefix</translation>
    </message>
    <message>
        <source>副本标记</source>
        <translation>duplicate marker</translation>
    </message>
    <message>
        <source>v 版本号</source>
        <translation>v version number</translation>
    </message>
    <message>
        <source>中文版次</source>
        <translation>Chinese edition number</translation>
    </message>
    <message>
        <source>状态词标记</source>
        <translation>status word</translation>
    </message>
    <message>
        <source>日期戳</source>
        <translation>date stamp</translation>
    </message>
    <message>
        <source>裸尾数字</source>
        <translation>trailing number</translation>
    </message>
    <message>
        <source>目录：%@</source>
        <translation>Folder: %@</translation>
    </message>
    <message>
        <source>主干：%@</source>
        <translation>Stem: %@</translation>
    </message>
    <message>
        <source>类型：%@</source>
        <translation>Type: %@</translation>
    </message>
    <message>
        <source>标记：%@</source>
        <translation>Markers: %@</translation>
    </message>
    <message>
        <source>日期：%@</source>
        <translation>Dates: %@</translation>
    </message>
    <message>
        <source>文件：%@</source>
        <translation>Files: %@</translation>
    </message>
    <message>
        <source>主文件：%@</source>
        <translation>Main file: %@</translation>
    </message>
    <message>
        <source>配套文件：%@</source>
        <translation>Companion files: %@</translation>
    </message>
    <message>
        <source>大小：%@</source>
        <translation>Size: %@</translation>
    </message>
    <message>
        <source>最低相似度：%lld%%</source>
        <translation>Minimum similarity: %lld%%</translation>
    </message>
    <message>
        <source>修改时间顺序：%@</source>
        <translation>Modification time order: %@</translation>
    </message>
    <message>
        <source>内容指纹：%@</source>
        <translation>Content fingerprint: %@</translation>
    </message>
    <message>
        <source>一致</source>
        <translation>consistent</translation>
    </message>
    <message>
        <source>不一致</source>
        <translation>inconsistent</translation>
    </message>
    <message>
        <source>空间</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>→ %@ · %lld 待移动</source>
        <translation>→ %@ · %lld to move</translation>
    </message>
    <message>
        <source>未分组 · %lld</source>
        <translation>Ungrouped · %lld</translation>
    </message>
    <message>
        <source>查看全部</source>
        <translation>View all</translation>
    </message>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>周</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>月</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>可清理</source>
        <translation>Cleanup</translation>
    </message>
    <message>
        <source>缩略图</source>
        <translation>Thumbnails</translation>
    </message>
    <message>
        <source>自动排列</source>
        <translation>Auto-arrange</translation>
    </message>
    <message>
        <source>整理中</source>
        <translation>Organizing</translation>
    </message>
    <message>
        <source>整理方案 1/2</source>
        <translation>Organizing plan 1/2</translation>
    </message>
    <message>
        <source>移到文件夹 · 确认</source>
        <translation>Move to folder · Confirm</translation>
    </message>
    <message>
        <source>移动前确认 2/2</source>
        <translation>Confirm before moving 2/2</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>整理结果</source>
        <translation>Organizing result</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Collapse</translation>
    </message>
    <message>
        <source>AI 正在理解并归类文件，完成后在此审阅方案。</source>
        <translation>AI is reading and sorting the files. Review the plan here when it is done.</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>尚无分组。用「整理」生成方案，或在画布上手动建组。</source>
        <translation>No groups yet. Use “Organize” to get a plan, or make groups on the canvas yourself.</translation>
    </message>
    <message>
        <source>所选</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>所有组</source>
        <translation>All groups</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>%@ · 不移动</source>
        <translation>%@ · Not moved</translation>
    </message>
    <message>
        <source>%1$@ → %2$@</source>
        <translation>%1$@ → %2$@</translation>
    </message>
    <message>
        <source>%1$@ → %2$@ · 默认</source>
        <translation>%1$@ → %2$@ · Default</translation>
    </message>
    <message>
        <source>分组目前只在画布上。给分组选一个目标文件夹，就能把文件真正移过去。</source>
        <translation>Groups exist only on the canvas for now. Choose a destination folder for a group to really move its files there.</translation>
    </message>
    <message>
        <source>没选文件夹的组，会在默认文件夹里新建一个同名文件夹；移动前可以逐组更改。</source>
        <translation>Groups without a folder get a new folder of the same name in the default folder; you can change each group before moving.</translation>
    </message>
    <message>
        <source>在画布上找到此组</source>
        <translation>Find this group on the canvas</translation>
    </message>
    <message>
        <source>不移动</source>
        <translation>Don’t move</translation>
    </message>
    <message>
        <source>→ %@ · 默认</source>
        <translation>→ %@ · Default</translation>
    </message>
    <message>
        <source>选文件夹</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>恢复移动到 %@</source>
        <translation>Move to %@ again</translation>
    </message>
    <message>
        <source>恢复移动</source>
        <translation>Move Again</translation>
    </message>
    <message>
        <source>更改文件夹</source>
        <translation>Change Folder</translation>
    </message>
    <message>
        <source>默认移到 %@（点击更改）</source>
        <translation>Moves to %@ by default (click to change)</translation>
    </message>
    <message>
        <source>这组文件移到哪个文件夹</source>
        <translation>The folder this group’s files move to</translation>
    </message>
    <message>
        <source>移动</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>重命名</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>同名</source>
        <translation>Same name</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message numerus="yes">
        <source>未分组 %lld · 保持不动</source>
        <translation>
            <numerusform>%lld ungrouped · Left in place</numerusform>
            <numerusform>%lld ungrouped · Left in place</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>这批文件里发现 %lld 组内容完全相同的重复文件</source>
        <translation>
            <numerusform>Found %lld set of identical duplicate files in these files</numerusform>
            <numerusform>Found %lld sets of identical duplicate files in these files</numerusform>
        </translation>
    </message>
    <message>
        <source>整组一起</source>
        <translation>Keep Set Together</translation>
    </message>
    <message>
        <source>分开移动</source>
        <translation>Move Separately</translation>
    </message>
    <message>
        <source>恢复默认：成套文件一起移动</source>
        <translation>Back to the default: files of a set move together</translation>
    </message>
    <message>
        <source>不保持成套，按原方案只移动所选文件</source>
        <translation>Don’t keep the set together; move only the selected files as planned</translation>
    </message>
    <message>
        <source>「%1$@」%2$@</source>
        <translation>“%1$@” %2$@</translation>
    </message>
    <message>
        <source>已按你的选择拆开移动，成套文件将分处两地</source>
        <translation>Split as you chose: the files of the set will end up in different places</translation>
    </message>
    <message>
        <source>已改为整体移动：%@ 随正件同行</source>
        <translation>Now moved as a whole: %@ go along with the main file</translation>
    </message>
    <message>
        <source>正件不动，已撤回 %@ 的移动（整套留在原处）</source>
        <translation>The main file stays, so the move of %@ was withdrawn (the whole set stays in place)</translation>
    </message>
    <message>
        <source>本次移动会拆散这组成套文件（部分成员无法随行）</source>
        <translation>This move splits the set (some of its files cannot go along)</translation>
    </message>
    <message numerus="yes">
        <source>%1$@ 有 %2$lld 个版本</source>
        <translation>
            <numerusform>%1$@ has %2$lld version</numerusform>
            <numerusform>%1$@ has %2$lld versions</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1$@ 有 %2$lld 个版本，最新的疑似是「%3$@」</source>
        <translation>
            <numerusform>%1$@ has %2$lld version; the newest seems to be “%3$@”</numerusform>
            <numerusform>%1$@ has %2$lld versions; the newest seems to be “%3$@”</numerusform>
        </translation>
    </message>
    <message>
        <source>不执行</source>
        <translation>Not carried out</translation>
    </message>
    <message>
        <source>多个引用的去向不同，请分别选择卡片或设置统一去向。</source>
        <translation>The references go to different places. Select the cards one by one or give them one destination.</translation>
    </message>
    <message>
        <source>会新建文件夹</source>
        <translation>Creates a folder</translation>
    </message>
    <message>
        <source>加序号</source>
        <translation>Add Number</translation>
    </message>
    <message>
        <source>覆盖</source>
        <translation>Replace</translation>
    </message>
    <message numerus="yes">
        <source>已完成 · %lld</source>
        <translation>
            <numerusform>Done · %lld</numerusform>
            <numerusform>Done · %lld</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>未执行 %lld · 文件保持原位</source>
        <translation>
            <numerusform>%lld not carried out · File left in place</numerusform>
            <numerusform>%lld not carried out · Files left in place</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>检查改动（%lld 组）</source>
        <translation>
            <numerusform>Review Changes (%lld group)</numerusform>
            <numerusform>Review Changes (%lld groups)</numerusform>
        </translation>
    </message>
    <message>
        <source>保留原位的分组不会列入移动检查</source>
        <translation>Groups kept in place are not part of the move review</translation>
    </message>
    <message>
        <source>先给分组设目标文件夹，才能移动文件</source>
        <translation>Set a destination folder for the groups before moving files</translation>
    </message>
    <message>
        <source>移动前会逐个文件列出变化，供你确认</source>
        <translation>Before moving, every file’s change is listed for you to confirm</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>只这一组</source>
        <translation>This Group Only</translation>
    </message>
    <message>
        <source>只移动这一组的文件</source>
        <translation>Move only this group’s files</translation>
    </message>
    <message>
        <source>选中组里没有可移动的文件（跳过、不执行、保留原位不计入）</source>
        <translation>The selected group has no files to move (skipped, not carried out and kept files don’t count)</translation>
    </message>
    <message>
        <source>全部应用</source>
        <translation>Apply All</translation>
    </message>
    <message>
        <source>再试一次</source>
        <translation>Try Again</translation>
    </message>
    <message>
        <source>再试着把剩下的文件搬回去</source>
        <translation>Try again to move the remaining files back</translation>
    </message>
    <message>
        <source>再次尝试把剩余文件撤回原位</source>
        <translation>Try again to return the remaining files to where they were</translation>
    </message>
    <message>
        <source>全部搬回</source>
        <translation>Move All Back</translation>
    </message>
    <message>
        <source>把这次移动的文件都搬回原处</source>
        <translation>Move every file of this move back to where it was</translation>
    </message>
    <message>
        <source>重试失败项</source>
        <translation>Retry Failed Items</translation>
    </message>
    <message>
        <source>重新移动这次失败的文件</source>
        <translation>Move the files that failed this time again</translation>
    </message>
    <message>
        <source>撤销本次移动</source>
        <translation>Undo This Move</translation>
    </message>
    <message>
        <source>保持现状</source>
        <translation>Keep As Is</translation>
    </message>
    <message>
        <source>不再尝试搬回，文件留在目标文件夹（关闭后这里无法再重试）</source>
        <translation>Stop moving back; the files stay in the destination folder (once closed, this cannot be retried here)</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件没能搬回原位（仍在目标文件夹）：</source>
        <translation>
            <numerusform>%lld file could not be moved back (it is still in the destination folder):</numerusform>
            <numerusform>%lld files could not be moved back (they are still in the destination folder):</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件没有移动成功：</source>
        <translation>
            <numerusform>%lld file was not moved:</numerusform>
            <numerusform>%lld files were not moved:</numerusform>
        </translation>
    </message>
    <message>
        <source>本次没有移动任何文件。</source>
        <translation>No file was moved this time.</translation>
    </message>
    <message>
        <source>文件已按方案落位。</source>
        <translation>The files are where the plan put them.</translation>
    </message>
    <message numerus="yes">
        <source>将为 %lld 项新建目标文件夹</source>
        <translation>
            <numerusform>A destination folder will be created for %lld item</numerusform>
            <numerusform>Destination folders will be created for %lld items</numerusform>
        </translation>
    </message>
    <message>
        <source>移动后可一键撤销；被覆盖的文件会先移入废纸篓，可手动还原</source>
        <translation>You can undo the move in one step; replaced files go to the Trash first and can be restored by hand</translation>
    </message>
    <message>
        <source>移动后可以一步撤销</source>
        <translation>You can undo the move in one step</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>解读中</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>分组中</source>
        <translation>Grouping</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>正在解读文件…</source>
        <translation>Reading the files…</translation>
    </message>
    <message>
        <source>正在分组…</source>
        <translation>Grouping…</translation>
    </message>
    <message>
        <source>截图走文字识别、文档读正文，识别在本机完成</source>
        <translation>Screenshots go through text recognition and documents are read for their text, all on this computer</translation>
    </message>
    <message numerus="yes">
        <source>拆分『%1$@』 · %2$lld 子组</source>
        <translation>
            <numerusform>Split “%1$@” · %2$lld subgroup</numerusform>
            <numerusform>Split “%1$@” · %2$lld subgroups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>分组方案 · %lld 组</source>
        <translation>
            <numerusform>Grouping plan · %lld group</numerusform>
            <numerusform>Grouping plan · %lld groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>整理方案 · %lld 组</source>
        <translation>
            <numerusform>Organizing plan · %lld group</numerusform>
            <numerusform>Organizing plan · %lld groups</numerusform>
        </translation>
    </message>
    <message>
        <source>组名</source>
        <translation>Group name</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个留在原组</source>
        <translation>
            <numerusform>%lld stays in the original group</numerusform>
            <numerusform>%lld stay in the original group</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>未分组 %lld 个（保留在原处）</source>
        <translation>
            <numerusform>%lld ungrouped (left in place)</numerusform>
            <numerusform>%lld ungrouped (left in place)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有子组</source>
        <translation>
            <numerusform>Accepting dissolves %lld existing subgroup</numerusform>
            <numerusform>Accepting dissolves %lld existing subgroups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有组</source>
        <translation>
            <numerusform>Accepting dissolves %lld existing group</numerusform>
            <numerusform>Accepting dissolves %lld existing groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有子组：%@</source>
        <translation>
            <numerusform>Accepting dissolves %lld existing subgroup: %@</numerusform>
            <numerusform>Accepting dissolves %lld existing subgroups: %@</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>接纳将解散 %lld 个既有组：%@</source>
        <translation>
            <numerusform>Accepting dissolves %lld existing group: %@</numerusform>
            <numerusform>Accepting dissolves %lld existing groups: %@</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>正在看懂选中的 %lld 张卡片…</source>
        <translation>
            <numerusform>Reading the %lld selected card…</numerusform>
            <numerusform>Reading the %lld selected cards…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>文件数超单次上限，其余 %lld 个未参与本轮</source>
        <translation>
            <numerusform>Too many files for one round; %lld more file was left out</numerusform>
            <numerusform>Too many files for one round; %lld more files were left out</numerusform>
        </translation>
    </message>
    <message>
        <source>AI 未配置，本提案按文件类型规则生成</source>
        <translation>AI is not set up; this proposal follows the file-type rules</translation>
    </message>
    <message>
        <source>AI 调用失败，本提案按文件类型规则生成</source>
        <translation>The AI call failed; this proposal follows the file-type rules</translation>
    </message>
    <message>
        <source>原因：%@</source>
        <translation>Reason: %@</translation>
    </message>
    <message>
        <source>AI 返回无法解析，本提案按文件类型规则生成</source>
        <translation>The AI answer could not be read; this proposal follows the file-type rules</translation>
    </message>
    <message>
        <source>开始整理</source>
        <translation>Start Organizing</translation>
    </message>
    <message>
        <source>还没有文件</source>
        <translation>No Files Yet</translation>
    </message>
    <message>
        <source>需要访问文件夹</source>
        <translation>Folder Access Needed</translation>
    </message>
    <message>
        <source>选择 Downloads、桌面或任意文件夹——文件不会被复制或上传，之后的整理随时可撤销</source>
        <translation>Choose Downloads, the Desktop or any folder. Files are never copied or uploaded, and every change can be undone later</translation>
    </message>
    <message>
        <source>从 Finder 拖一批文件进来，或回到来源选择</source>
        <translation>Drag files in from the File Manager, or go back to choosing a source</translation>
    </message>
    <message>
        <source>在系统设置 → 隐私与安全性 → 文件与文件夹中授权后重试</source>
        <translation>Allow access in the system settings, then try again</translation>
    </message>
    <message>
        <source>选择文件夹…</source>
        <translation>Choose Folder…</translation>
    </message>
    <message>
        <source>打开系统设置</source>
        <translation>Open System Settings</translation>
    </message>
    <message numerus="yes">
        <source>并排对比 %lld 项</source>
        <translation>
            <numerusform>Comparing %lld item side by side</numerusform>
            <numerusform>Comparing %lld items side by side</numerusform>
        </translation>
    </message>
    <message>
        <source>关闭（Esc）</source>
        <translation>Close (Esc)</translation>
    </message>
    <message>
        <source>收起预览（Esc）</source>
        <translation>Hide Preview (Esc)</translation>
    </message>
    <message>
        <source>找不到</source>
        <translation>Not Found</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>文件不在原位，暂无法预览</source>
        <translation>The file is not where it was; no preview for now</translation>
    </message>
    <message>
        <source>文件已移入废纸篓，暂无法预览</source>
        <translation>The file is in the Trash; no preview for now</translation>
    </message>
    <message>
        <source>移除空间「%@」？</source>
        <translation>Remove the space “%@”?</translation>
    </message>
    <message numerus="yes">
        <source>这个空间的 %lld 张卡片、分组与画布布局将被删除；文件本身不会被移动或删除。</source>
        <translation>
            <numerusform>This space’s %lld card, its groups and its canvas layout will be deleted; the files themselves are neither moved nor deleted.</numerusform>
            <numerusform>This space’s %lld cards, its groups and its canvas layout will be deleted; the files themselves are neither moved nor deleted.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件同时在其他空间使用，它们的理解与卡片将保留。</source>
        <translation>
            <numerusform>%lld file is also used in other spaces; its understanding and cards are kept.</numerusform>
            <numerusform>%lld files are also used in other spaces; their understanding and cards are kept.</numerusform>
        </translation>
    </message>
    <message>
        <source>%@——%@</source>
        <translation>%@ — %@</translation>
    </message>
    <message>
        <source>移除未完成</source>
        <translation>Removal not finished</translation>
    </message>
    <message>
        <source>本次操作未作任何更改。</source>
        <translation>Nothing was changed.</translation>
    </message>
    <message numerus="yes">
        <source>删除 %lld 项（移入废纸篓）?</source>
        <translation>
            <numerusform>Delete %lld item (move to the Trash)?</numerusform>
            <numerusform>Delete %lld items (move to the Trash)?</numerusform>
        </translation>
    </message>
    <message>
        <source>文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。</source>
        <translation>The files go to the Trash and can be restored with “Undo”; their cards leave the canvas. Volumes without a Trash (some external or network drives) report an error instead of deleting.</translation>
    </message>
    <message numerus="yes">
        <source>文件本体移入废纸篓，可用「撤销」还原；卡片随之从画布消失。其中有文件同时存在于其他工作空间——那里的 %lld 张卡片也会一并消失。不支持废纸篓的卷（部分外接盘/网络盘）会报错，不会直接删除。</source>
        <translation>
            <numerusform>The files go to the Trash and can be restored with “Undo”; their cards leave the canvas. Some of the files are also in other spaces, where %lld card disappears as well. Volumes without a Trash (some external or network drives) report an error instead of deleting.</numerusform>
            <numerusform>The files go to the Trash and can be restored with “Undo”; their cards leave the canvas. Some of the files are also in other spaces, where %lld cards disappear as well. Volumes without a Trash (some external or network drives) report an error instead of deleting.</numerusform>
        </translation>
    </message>
    <message>
        <source>解散「%@」?</source>
        <translation>Dissolve “%@”?</translation>
    </message>
    <message numerus="yes">
        <source>从此空间移除「%@」(%lld 项)?</source>
        <translation>
            <numerusform>Remove “%@” from this space (%lld item)?</numerusform>
            <numerusform>Remove “%@” from this space (%lld items)?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>组内 %lld 张卡一并移出本空间，不会删除真实文件（其他空间的卡不受影响）。</source>
        <translation>
            <numerusform>The group’s %lld card leaves this space with it; no real file is deleted (cards in other spaces stay).</numerusform>
            <numerusform>The group’s %lld cards leave this space with it; no real file is deleted (cards in other spaces stay).</numerusform>
        </translation>
    </message>
    <message>
        <source>重命名组</source>
        <translation>Rename Group</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>移到废纸篓</source>
        <translation>Move to Trash</translation>
    </message>
    <message>
        <source>解散组</source>
        <translation>Dissolve Group</translation>
    </message>
    <message>
        <source>移除整组</source>
        <translation>Remove Whole Group</translation>
    </message>
    <message>
        <source>成员将变为未归类，不会删除文件。</source>
        <translation>Its members become ungrouped; no file is deleted.</translation>
    </message>
    <message numerus="yes">
        <source>用 %1$@ 打开 %2$lld 个文件？</source>
        <translation>
            <numerusform>Open %2$lld file with %1$@?</numerusform>
            <numerusform>Open %2$lld files with %1$@?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>打开 %lld 个文件</source>
        <translation>
            <numerusform>Open %lld File</numerusform>
            <numerusform>Open %lld Files</numerusform>
        </translation>
    </message>
    <message>
        <source>这会在 %@ 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。</source>
        <translation>This opens several files in %@ at once. Zelvo Rozidedor cannot undo it; Cancel opens none of them.</translation>
    </message>
    <message numerus="yes">
        <source>发现 %lld 个新文件</source>
        <translation>
            <numerusform>Found %lld new file</numerusform>
            <numerusform>Found %lld new files</numerusform>
        </translation>
    </message>
    <message>
        <source>加入</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>查看</source>
        <translation>View</translation>
    </message>
    <message>
        <source>在新建议里逐个选择是否加入</source>
        <translation>Decide file by file in New Suggestions whether to add them</translation>
    </message>
    <message>
        <source>只收起通知；文件仍在新建议里等你处理</source>
        <translation>Only hides the notice; the files wait for you in New Suggestions</translation>
    </message>
    <message>
        <source>文件夹太大，只扫了一部分</source>
        <translation>The folder is too large; only part of it was scanned</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>先完成或关闭当前移动结果，再撤销</source>
        <translation>Finish or close the current move result before undoing</translation>
    </message>
    <message>
        <source>撤销这次移动</source>
        <translation>Undo this move</translation>
    </message>
    <message numerus="yes">
        <source>%lld 项未能还原（原位可能被占用）</source>
        <translation>
            <numerusform>%lld item could not be restored (its place may be taken)</numerusform>
            <numerusform>%lld items could not be restored (their places may be taken)</numerusform>
        </translation>
    </message>
    <message>
        <source>AI 正在生成简介…</source>
        <translation>AI is writing a summary…</translation>
    </message>
    <message>
        <source>生成失败</source>
        <translation>Couldn’t generate</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>先完成或关闭当前移动结果，再重试</source>
        <translation>Finish or close the current move result before retrying</translation>
    </message>
    <message>
        <source>重试还原失败项</source>
        <translation>Retry the items that could not be restored</translation>
    </message>
    <message numerus="yes">
        <source>已复制 %lld 项</source>
        <translation>
            <numerusform>Copied %lld item</numerusform>
            <numerusform>Copied %lld items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已移动 %lld 项</source>
        <translation>
            <numerusform>Moved %lld item</numerusform>
            <numerusform>Moved %lld items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已把 %lld 项移到废纸篓</source>
        <translation>
            <numerusform>Moved %lld item to the Trash</numerusform>
            <numerusform>Moved %lld items to the Trash</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 项无法移入废纸篓（该卷可能不支持）</source>
        <translation>
            <numerusform>%lld item could not go to the Trash (the volume may not support it)</numerusform>
            <numerusform>%lld items could not go to the Trash (the volume may not support it)</numerusform>
        </translation>
    </message>
    <message>
        <source>%1$@；%2$@</source>
        <translation>%1$@; %2$@</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件夹</source>
        <translation>
            <numerusform>%lld folder</numerusform>
            <numerusform>%lld folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已忽略 %lld 个文件</source>
        <translation>
            <numerusform>Ignored %lld file</numerusform>
            <numerusform>Ignored %lld files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已忽略 %lld 个文件夹</source>
        <translation>
            <numerusform>Ignored %lld folder</numerusform>
            <numerusform>Ignored %lld folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件</source>
        <translation>
            <numerusform>%lld file</numerusform>
            <numerusform>%lld files</numerusform>
        </translation>
    </message>
    <message>
        <source>撤销这批忽略，文件回到审阅收件箱</source>
        <translation>Undo these ignores; the files return to the review inbox</translation>
    </message>
    <message>
        <source>撤销未完成——忽略仍生效，可重试</source>
        <translation>Undo did not finish: the ignores still apply; you can retry</translation>
    </message>
    <message>
        <source>收起回执；之后可在空间设置的「已忽略」中解除</source>
        <translation>Hide the receipt; you can lift the ignores later under “Ignored” in the space settings</translation>
    </message>
    <message numerus="yes">
        <source>已导出 %lld 项</source>
        <translation>
            <numerusform>Exported %lld item</numerusform>
            <numerusform>Exported %lld items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已导出 %1$lld 个到 %2$@</source>
        <translation>
            <numerusform>Exported %1$lld item to %2$@</numerusform>
            <numerusform>Exported %1$lld items to %2$@</numerusform>
        </translation>
    </message>
    <message>
        <source>在 Finder 中显示</source>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>正在打开空间…</source>
        <translation>Opening the space…</translation>
    </message>
    <message>
        <source>移入废纸篓没有完成</source>
        <translation>The move to the Trash did not finish</translation>
    </message>
    <message>
        <source>导出没有完成</source>
        <translation>The export did not finish</translation>
    </message>
    <message numerus="yes">
        <source>%lld 项未能导出</source>
        <translation>
            <numerusform>%lld item could not be exported</numerusform>
            <numerusform>%lld items could not be exported</numerusform>
        </translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能恢复组位置</source>
        <translation>This space is archived and read-only; group positions can&apos;t be restored</translation>
    </message>
    <message>
        <source>恢复组位置未能完成，画布未变化；请稍后再试。</source>
        <translation>Restoring group positions didn&apos;t finish and the canvas is unchanged. Try again later.</translation>
    </message>
    <message>
        <source>当前没有收起的组</source>
        <translation>No groups are stowed</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能收起组</source>
        <translation>This space is archived and read-only; groups can&apos;t be stowed</translation>
    </message>
    <message>
        <source>已有组处于收起状态；请先恢复组位置</source>
        <translation>Some groups are already stowed. Restore group positions first</translation>
    </message>
    <message>
        <source>收起组未能完成，画布未变化；请稍后再试。</source>
        <translation>Stowing groups didn&apos;t finish and the canvas is unchanged. Try again later.</translation>
    </message>
    <message>
        <source>当前没有可收起的组</source>
        <translation>There are no groups to stow</translation>
    </message>
    <message>
        <source>所有组都已折叠，无需更改</source>
        <translation>All groups are already collapsed</translation>
    </message>
    <message>
        <source>所有组都已展开，无需更改</source>
        <translation>All groups are already expanded</translation>
    </message>
    <message>
        <source>指定组都已折叠，无需更改</source>
        <translation>The chosen groups are already collapsed</translation>
    </message>
    <message>
        <source>指定组都已展开，无需更改</source>
        <translation>The chosen groups are already expanded</translation>
    </message>
    <message>
        <source>组结构已变化，这条命令未执行；请重新确认后再试。</source>
        <translation>The groups have changed, so this command wasn&apos;t run. Check and try again.</translation>
    </message>
    <message>
        <source>当前空间已不存在，这条命令未执行。</source>
        <translation>This space no longer exists, so this command wasn&apos;t run.</translation>
    </message>
    <message>
        <source>画布层级已到上限，无法折叠这些组；画布未变化。</source>
        <translation>The canvas has reached its layer limit, so these groups can&apos;t be collapsed. The canvas is unchanged.</translation>
    </message>
    <message>
        <source>画布层级已到上限，无法展开这些组；画布未变化。</source>
        <translation>The canvas has reached its layer limit, so these groups can&apos;t be expanded. The canvas is unchanged.</translation>
    </message>
    <message>
        <source>组开合未能完成，画布未变化；请稍后再试。</source>
        <translation>Collapsing or expanding groups didn&apos;t finish and the canvas is unchanged. Try again later.</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能折叠组</source>
        <translation>This space is archived and read-only; groups can&apos;t be collapsed</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能展开组</source>
        <translation>This space is archived and read-only; groups can&apos;t be expanded</translation>
    </message>
    <message>
        <source>无法确认「%@」仍是新建的文件，未移入废纸篓</source>
        <translation>Couldn&apos;t confirm that “%@” is still the new file; it was not moved to the Trash.</translation>
    </message>
    <message>
        <source>默认文件夹当前无法写入：%@</source>
        <translation>The default folder can&apos;t be written to right now: %@</translation>
    </message>
    <message>
        <source>无法重建「%@」：该位置已有同名文件</source>
        <translation>Couldn&apos;t recreate “%@”: an item with that name is already there.</translation>
    </message>
    <message>
        <source>无法从废纸篓找回「%@」，请在 Finder 的废纸篓里手动放回原位</source>
        <translation>Couldn&apos;t find “%@” in the Trash. Please put it back from the Trash in the File Manager.</translation>
    </message>
    <message>
        <source>试试整理（⇧⌘O）——AI 先给提议，不会直接动文件</source>
        <translation>Try Organize (Ctrl+Shift+O): AI proposes first and never touches files directly</translation>
    </message>
    <message>
        <source>正在保存拖入的文件…</source>
        <translation>Saving the dropped files…</translation>
    </message>
    <message>
        <source>整理审阅进行中：先应用或关闭审阅栏</source>
        <translation>An organizing review is open: apply or close the review panel first</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>归档失败，空间保持原样</source>
        <translation>Archiving failed; the space is unchanged</translation>
    </message>
    <message>
        <source>组内排列</source>
        <translation>Arrange in Group</translation>
    </message>
    <message>
        <source>恢复自动大小</source>
        <translation>Restore Automatic Size</translation>
    </message>
    <message>
        <source>调整组框大小</source>
        <translation>Resize Group Frame</translation>
    </message>
    <message>
        <source>组内调序</source>
        <translation>Reorder in Group</translation>
    </message>
    <message>
        <source>已归档空间</source>
        <translation>Archived Spaces</translation>
    </message>
    <message>
        <source>归档于 %@</source>
        <translation>Archived %@</translation>
    </message>
    <message>
        <source>撤销未完成——空间保持封存</source>
        <translation>Undo not finished — the space stays archived</translation>
    </message>
    <message>
        <source>解封未完成——空间保持封存</source>
        <translation>Unarchiving not finished — the space stays archived</translation>
    </message>
    <message>
        <source>还没有归档的空间</source>
        <translation>No archived spaces yet</translation>
    </message>
    <message>
        <source>空间封存后会出现在这里，可随时解封找回</source>
        <translation>Spaces you archive appear here; you can unarchive them at any time</translation>
    </message>
    <message>
        <source>撤销移动</source>
        <translation>Undo Move</translation>
    </message>
    <message>
        <source>把上次移动的文件搬回原处并取消归档</source>
        <translation>Move the last moved files back and unarchive the space</translation>
    </message>
    <message>
        <source>取消归档</source>
        <translation>Unarchive</translation>
    </message>
    <message>
        <source>恢复编辑，文件不动</source>
        <translation>Resume editing; the files stay where they are</translation>
    </message>
    <message>
        <source>移除…</source>
        <translation>Remove…</translation>
    </message>
    <message>
        <source>删除这个空间的画布与记录（不动文件），需确认</source>
        <translation>Delete this space&apos;s canvas and records (files are not touched); asks first</translation>
    </message>
    <message>
        <source>移除空间</source>
        <translation>Remove Space</translation>
    </message>
    <message>
        <source>这个空间的画布记录将被删除；文件本身不会被移动或删除。</source>
        <translation>This space&apos;s canvas records will be deleted; the files themselves are not moved or deleted.</translation>
    </message>
    <message>
        <source>该空间还有已落盘的整理记录：移除后这些文件改动将无法再撤销。</source>
        <translation>This space has applied file moves: once it is removed, they can no longer be undone.</translation>
    </message>
    <message>
        <source>此操作无法恢复。</source>
        <translation>This cannot be undone.</translation>
    </message>
    <message>
        <source>添加文件…</source>
        <translation>Add Files…</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>Add Folder…</translation>
    </message>
    <message>
        <source>无法为导出的卡片确定子文件夹名称，未导出任何文件。</source>
        <translation>Could not name the subfolders for the exported cards, so nothing was exported.</translation>
    </message>
    <message>
        <source>重命名没有完成，未改名的文件留在提案里，可重试或取消</source>
        <translation>The rename did not finish; the files not renamed stay in the proposal, to retry or cancel.</translation>
    </message>
    <message>
        <source>空间数据暂时无法写入，命令已取消，请稍后重试</source>
        <translation>The space&apos;s data can&apos;t be written right now, so the command was cancelled. Please try again later.</translation>
    </message>
    <message>
        <source>属性</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>这是提议，还没动你的文件——逐组检查后再应用</source>
        <translation>This is a proposal; your files haven&apos;t moved yet. Check each group, then apply.</translation>
    </message>
    <message>
        <source>已完成。改动随时可在操作历史中撤销</source>
        <translation>Done. You can undo these changes at any time in the history.</translation>
    </message>
    <message>
        <source>设为目标文件夹</source>
        <translation>Set as Destination</translation>
    </message>
    <message>
        <source>本次仅按列去向移动，关联文件不会自动随行。</source>
        <translation>This move follows the column destinations only; related files don&apos;t come along.</translation>
    </message>
    <message>
        <source>已经在这个文件夹，跳过</source>
        <translation>Already in this folder; skipped</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>移动文件</source>
        <translation>Move Files</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>1 选文件夹</source>
        <translation>1 Choose Folders</translation>
    </message>
    <message>
        <source>2 确认</source>
        <translation>2 Confirm</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个实际文件</source>
        <translation>
            <numerusform>%lld file</numerusform>
            <numerusform>%lld files</numerusform>
        </translation>
    </message>
    <message>
        <source>所选文件</source>
        <translation>Selected Files</translation>
    </message>
    <message>
        <source>范围</source>
        <translation>Scope</translation>
    </message>
    <message numerus="yes">
        <source>已选 %lld 项</source>
        <translation>
            <numerusform>%lld item selected</numerusform>
            <numerusform>%lld items selected</numerusform>
        </translation>
    </message>
    <message>
        <source>只这一列</source>
        <translation>Only This Column</translation>
    </message>
    <message>
        <source>整个框架</source>
        <translation>Whole Block</translation>
    </message>
    <message>
        <source>重复选中的组和成员已合并，每个文件只移动一次。</source>
        <translation>Groups and members selected twice were merged; each file moves once.</translation>
    </message>
    <message>
        <source>查看哪些文件</source>
        <translation>Show Files</translation>
    </message>
    <message>
        <source>移到哪里</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>各组各自的文件夹</source>
        <translation>A folder for each group</translation>
    </message>
    <message>
        <source>都移到同一个文件夹</source>
        <translation>All into one folder</translation>
    </message>
    <message>
        <source>每个组各建一个文件夹</source>
        <translation>Create a folder for each group</translation>
    </message>
    <message>
        <source>只对这次移动有效，组和阶段记住的文件夹不变。</source>
        <translation>Applies to this move only; the folders remembered by groups and stages stay as they are.</translation>
    </message>
    <message>
        <source>已有去向已预填。框架和列名不生成文件夹；没有去向的文件会跳过。</source>
        <translation>Known destinations are filled in. Block and column names don&apos;t create folders; files without a destination are skipped.</translation>
    </message>
    <message>
        <source>这里还没有文件。可返回选择其他内容。</source>
        <translation>There are no files here yet. Go back to choose something else.</translation>
    </message>
    <message>
        <source>这次不移</source>
        <translation>Skip This Time</translation>
    </message>
    <message>
        <source>没选，这次不移</source>
        <translation>Not chosen; skipped this time</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>以后也移到这个文件夹</source>
        <translation>Always move here from now on</translation>
    </message>
    <message>
        <source>确认下面的真实路径。画布分组和阶段保持不变。</source>
        <translation>Confirm the real paths below. Groups and stages on the canvas stay as they are.</translation>
    </message>
    <message>
        <source>选区含相关文件。本次仅移动选中范围，各文件保持预览中的去向。</source>
        <translation>The selection has related files. Only the selection moves; each file keeps the destination shown in the preview.</translation>
    </message>
    <message>
        <source>没有需要移动的文件。请返回调整去向或范围。</source>
        <translation>Nothing to move. Go back to adjust the destinations or the scope.</translation>
    </message>
    <message>
        <source>文件夹不可写，跳过</source>
        <translation>Folder not writable; skipped</translation>
    </message>
    <message>
        <source>同名，按你的选择跳过</source>
        <translation>Name taken; skipped as you chose</translation>
    </message>
    <message>
        <source>没选文件夹</source>
        <translation>No folder chosen</translation>
    </message>
    <message>
        <source>原文件不可用，暂不移动</source>
        <translation>The original file is unavailable; not moved for now</translation>
    </message>
    <message>
        <source>遇到同名</source>
        <translation>If the name is taken</translation>
    </message>
    <message>
        <source>原目标文件将先移入废纸篓。</source>
        <translation>The existing file will be moved to the Trash first.</translation>
    </message>
    <message>
        <source>会新建这个文件夹</source>
        <translation>This folder will be created</translation>
    </message>
    <message numerus="yes">
        <source>已移动 %lld 个文件</source>
        <translation>
            <numerusform>Moved %lld file</numerusform>
            <numerusform>Moved %lld files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个文件未移动</source>
        <translation>
            <numerusform>%lld file not moved</numerusform>
            <numerusform>%lld files not moved</numerusform>
        </translation>
    </message>
    <message>
        <source>画布中的位置、分组和阶段保持不变。</source>
        <translation>Positions, groups and stages on the canvas stay as they are.</translation>
    </message>
    <message>
        <source>部分文件未能撤回，可重试撤销。</source>
        <translation>Some files couldn&apos;t be moved back; you can try the undo again.</translation>
    </message>
    <message>
        <source>查看已移动文件</source>
        <translation>Show Moved Files</translation>
    </message>
    <message>
        <source>下一步只预览，不会立即移动文件。</source>
        <translation>The next step only previews; no file moves yet.</translation>
    </message>
    <message>
        <source>预览</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>执行后可撤销本次移动。</source>
        <translation>You can undo this move afterwards.</translation>
    </message>
    <message>
        <source>上一步</source>
        <translation>Back</translation>
    </message>
    <message numerus="yes">
        <source>移动 %lld 个文件</source>
        <translation>
            <numerusform>Move %lld File</numerusform>
            <numerusform>Move %lld Files</numerusform>
        </translation>
    </message>
    <message>
        <source>移动文件…</source>
        <translation>Move Files…</translation>
    </message>
    <message>
        <source>选文件夹，移动前先预览</source>
        <translation>Choose folders and preview before moving</translation>
    </message>
    <message>
        <source>先完成或关闭当前操作</source>
        <translation>Finish or close the current operation first</translation>
    </message>
    <message>
        <source>零字节</source>
        <translation>Zero bytes</translation>
    </message>
    <message numerus="yes">
        <source>%lld 字节</source>
        <translation>
            <numerusform>%lld byte</numerusform>
            <numerusform>%lld bytes</numerusform>
        </translation>
    </message>
    <message>
        <source>直接文件</source>
        <translation>Direct files</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>History</translation>
    </message>
    <message>
        <source>收起历史</source>
        <translation>Hide History</translation>
    </message>
    <message>
        <source>还没有操作</source>
        <translation>No Operations Yet</translation>
    </message>
    <message>
        <source>在画布上建组、移卡或完成文件操作，记录会出现在这里</source>
        <translation>Group cards, move them or change files, and the steps appear here</translation>
    </message>
    <message>
        <source>已改动文件</source>
        <translation>FILES CHANGED</translation>
    </message>
    <message>
        <source>已改动文件，撤销画布不会撤销它</source>
        <translation>Files were changed; undoing the canvas doesn&apos;t undo this</translation>
    </message>
    <message>
        <source>%1$@，%2$@，已改动文件</source>
        <translation>%1$@, %2$@, files changed</translation>
    </message>
    <message>
        <source>起点</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>当前</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>前进到这一步</source>
        <translation>Redo to this step</translation>
    </message>
    <message>
        <source>退回这一步</source>
        <translation>Go back to this step</translation>
    </message>
    <message>
        <source>退回到起点</source>
        <translation>Go back to the start</translation>
    </message>
    <message>
        <source>%@，当前</source>
        <translation>%@, current</translation>
    </message>
    <message>
        <source>还没有可用的文本模型：到「设置 › AI」里配一个</source>
        <translation>No text model is available yet: set one up in Settings › AI</translation>
    </message>
    <message>
        <source>按类型</source>
        <translation>By Type</translation>
    </message>
    <message>
        <source>按扩展名</source>
        <translation>By Extension</translation>
    </message>
    <message>
        <source>按修改日期</source>
        <translation>By Date Modified</translation>
    </message>
    <message numerus="yes">
        <source>把 %lld 张散卡放进组</source>
        <translation>
            <numerusform>Put %lld Loose Card into Groups</numerusform>
            <numerusform>Put %lld Loose Cards into Groups</numerusform>
        </translation>
    </message>
    <message>
        <source>放进组</source>
        <translation>Put into Groups</translation>
    </message>
    <message>
        <source>没有别的空间</source>
        <translation>There is no other space</translation>
    </message>
    <message>
        <source>复制到空间</source>
        <translation>Copy to Space</translation>
    </message>
    <message>
        <source>移到空间</source>
        <translation>Move to Space</translation>
    </message>
    <message>
        <source>这张卡没有可改动的文件实体</source>
        <translation>This card has no file that can be changed</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>收起预览</source>
        <translation>Collapse Preview</translation>
    </message>
    <message>
        <source>展开预览</source>
        <translation>Expand Preview</translation>
    </message>
    <message>
        <source>恢复成卡片</source>
        <translation>Show as a card again</translation>
    </message>
    <message>
        <source>放大看内容</source>
        <translation>Enlarge to see the contents</translation>
    </message>
    <message>
        <source>已经在组里</source>
        <translation>Already in a group</translation>
    </message>
    <message>
        <source>放进最合适的已有组，不改组</source>
        <translation>Put into the best-fitting existing group, without changing groups</translation>
    </message>
    <message>
        <source>放进已有组</source>
        <translation>Put into an Existing Group</translation>
    </message>
    <message>
        <source>重命名…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>AI 按内容起新名，改之前你先看</source>
        <translation>AI proposes new names from the contents; you review them first</translation>
    </message>
    <message>
        <source>AI 重命名</source>
        <translation>AI Rename</translation>
    </message>
    <message>
        <source>关联到…</source>
        <translation>Link to…</translation>
    </message>
    <message>
        <source>再点一张卡，把两者关联起来</source>
        <translation>Click another card to link the two</translation>
    </message>
    <message>
        <source>移出空间</source>
        <translation>Remove from Space</translation>
    </message>
    <message>
        <source>移到文件夹…</source>
        <translation>Move to Folder…</translation>
    </message>
    <message>
        <source>并排查看内容，不会改动文件</source>
        <translation>View the contents side by side; no file is changed</translation>
    </message>
    <message numerus="yes">
        <source>并排对比（最多 %lld 项）</source>
        <translation>
            <numerusform>Compare Side by Side (at Most %lld Item)</numerusform>
            <numerusform>Compare Side by Side (at Most %lld Items)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>收起 %lld 个预览</source>
        <translation>
            <numerusform>Collapse %lld Preview</numerusform>
            <numerusform>Collapse %lld Previews</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>展开 %lld 个预览</source>
        <translation>
            <numerusform>Expand %lld Preview</numerusform>
            <numerusform>Expand %lld Previews</numerusform>
        </translation>
    </message>
    <message>
        <source>对齐与分布</source>
        <translation>Align and Distribute</translation>
    </message>
    <message>
        <source>成组</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>把所选合成一个组</source>
        <translation>Make one group of the selection</translation>
    </message>
    <message>
        <source>成组并起名</source>
        <translation>Group and Name</translation>
    </message>
    <message>
        <source>把所选放进一个流程框架</source>
        <translation>Put the selection into a flow frame</translation>
    </message>
    <message>
        <source>移到组</source>
        <translation>Move to Group</translation>
    </message>
    <message>
        <source>所选都已经在组里</source>
        <translation>Everything selected is already in a group</translation>
    </message>
    <message>
        <source>把所选散卡放进最合适的已有组</source>
        <translation>Put the selected loose cards into the best-fitting existing groups</translation>
    </message>
    <message>
        <source>AI 分组</source>
        <translation>AI Grouping</translation>
    </message>
    <message>
        <source>AI 按主题分成几组，你看过再应用</source>
        <translation>AI splits the selection into groups by topic; you review them before they apply</translation>
    </message>
    <message>
        <source>按类型或日期把所选分成几组</source>
        <translation>Split the selection into groups by type or date</translation>
    </message>
    <message>
        <source>批量重命名…</source>
        <translation>Rename by Template…</translation>
    </message>
    <message>
        <source>这个组还是空的</source>
        <translation>This group is still empty</translation>
    </message>
    <message>
        <source>子组不能再拆分，先把它移出来</source>
        <translation>A subgroup cannot be split further; move it out first</translation>
    </message>
    <message>
        <source>AI 按组里的文件起名</source>
        <translation>AI names the group from its files</translation>
    </message>
    <message>
        <source>AI 按内容拆成子组，你看过再应用</source>
        <translation>AI splits the group into subgroups by content; you review them before they apply</translation>
    </message>
    <message>
        <source>AI 拆分此组</source>
        <translation>AI Split This Group</translation>
    </message>
    <message>
        <source>按类型或日期拆成子组</source>
        <translation>Split into subgroups by type or date</translation>
    </message>
    <message>
        <source>框架之间暂不能互转</source>
        <translation>Frames cannot be converted into one another yet</translation>
    </message>
    <message>
        <source>框架还是空的</source>
        <translation>The frame is still empty</translation>
    </message>
    <message>
        <source>去掉阶段列，变回普通组，文件不动</source>
        <translation>Drop the stage columns and make it a plain group again; files stay where they are</translation>
    </message>
    <message>
        <source>普通组</source>
        <translation>Plain Group</translation>
    </message>
    <message>
        <source>文件移到文件夹…</source>
        <translation>Move Files to Folder…</translation>
    </message>
    <message>
        <source>整组移出空间</source>
        <translation>Remove Group from Space</translation>
    </message>
    <message>
        <source>文件移到废纸篓</source>
        <translation>Move Files to Trash</translation>
    </message>
    <message>
        <source>新建一个空的日历框架</source>
        <translation>Create an empty calendar frame</translation>
    </message>
    <message>
        <source>新建一个空的流程框架</source>
        <translation>Create an empty flow frame</translation>
    </message>
    <message>
        <source>让 AI 整理整个空间，先给方案</source>
        <translation>Let AI organize the whole space, with a plan shown first</translation>
    </message>
    <message>
        <source>这个空间还没有文件</source>
        <translation>This space has no files yet</translation>
    </message>
    <message>
        <source>按类型或日期把空间分成组</source>
        <translation>Split the space into groups by type or date</translation>
    </message>
    <message>
        <source>没有散卡</source>
        <translation>There are no loose cards</translation>
    </message>
    <message>
        <source>把散卡放进最合适的已有组，不改组</source>
        <translation>Put loose cards into the best-fitting existing groups, without changing groups</translation>
    </message>
    <message>
        <source>在默认文件夹新建文件并打开</source>
        <translation>Create a file in the default folder and open it</translation>
    </message>
    <message>
        <source>恢复组位置</source>
        <translation>Restore Group Positions</translation>
    </message>
    <message>
        <source>没有收起的组</source>
        <translation>No group is stowed</translation>
    </message>
    <message>
        <source>收起全部组</source>
        <translation>Stow All Groups</translation>
    </message>
    <message>
        <source>没有可收起的组</source>
        <translation>There is no group to stow</translation>
    </message>
    <message>
        <source>缩略图方式的组里不能对齐或分布</source>
        <translation>Cards in a group shown as thumbnails cannot be aligned or distributed</translation>
    </message>
    <message>
        <source>更改目标文件夹…</source>
        <translation>Change Destination Folder…</translation>
    </message>
    <message>
        <source>不移动此组文件</source>
        <translation>Don’t Move This Group’s Files</translation>
    </message>
    <message>
        <source>移到这里</source>
        <translation>Move Here</translation>
    </message>
    <message>
        <source>选一个文件夹，移动前会让你确认，可撤销</source>
        <translation>Choose a folder; you confirm before anything moves, and it can be undone</translation>
    </message>
    <message>
        <source>动词·拆分</source>
        <translation>Subdivide</translation>
    </message>
    <message>
        <source>转换为</source>
        <translation>Convert to</translation>
    </message>
    <message>
        <source>新建框架</source>
        <translation>New Frame</translation>
    </message>
    <message>
        <source>新建文件</source>
        <translation>New File</translation>
    </message>
    <message>
        <source>其他空间</source>
        <translation>Other Spaces</translation>
    </message>
    <message>
        <source>按规则整理</source>
        <translation>Organize by Rule</translation>
    </message>
    <message>
        <source>按规则分组</source>
        <translation>Group by Rule</translation>
    </message>
    <message>
        <source>按规则拆分</source>
        <translation>Split by Rule</translation>
    </message>
    <message>
        <source>Markdown</source>
        <translation>Markdown</translation>
    </message>
    <message>
        <source>文本文件</source>
        <translation>Text File</translation>
    </message>
    <message>
        <source>紧凑</source>
        <translation>Compact</translation>
    </message>
    <message>
        <source>按名称</source>
        <translation>By Name</translation>
    </message>
    <message>
        <source>移到</source>
        <translation>Move to</translation>
    </message>
    <message>
        <source>复制到</source>
        <translation>Copy to</translation>
    </message>
    <message numerus="yes">
        <source>至少选中 %lld 张卡片</source>
        <translation>
            <numerusform>Select at least %lld card</numerusform>
            <numerusform>Select at least %lld cards</numerusform>
        </translation>
    </message>
    <message>
        <source>显示方式</source>
        <translation>Show As</translation>
    </message>
    <message>
        <source>无法预览此文档</source>
        <translation>This document can&apos;t be previewed</translation>
    </message>
    <message>
        <source>缩小预览</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>预览缩放</source>
        <translation>Preview Zoom</translation>
    </message>
    <message>
        <source>放大预览</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>适合宽度</source>
        <translation>Fit Width</translation>
    </message>
    <message>
        <source>适合整页</source>
        <translation>Fit Page</translation>
    </message>
    <message>
        <source>实际大小</source>
        <translation>Actual Size</translation>
    </message>
    <message>
        <source>返回文件列表</source>
        <translation>Back to File List</translation>
    </message>
    <message>
        <source>上一个文件</source>
        <translation>Previous File</translation>
    </message>
    <message>
        <source>下一个文件</source>
        <translation>Next File</translation>
    </message>
    <message>
        <source>卡片</source>
        <translation>Cards</translation>
    </message>
    <message>
        <source>%@，已撤销</source>
        <translation>%@, undone</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Shortcuts</translation>
    </message>
    <message>
        <source>浏览内容</source>
        <translation>Browse Contents</translation>
    </message>
    <message>
        <source>返回 %@</source>
        <translation>Back to %@</translation>
    </message>
    <message>
        <source>在画布展开</source>
        <translation>Expand on Canvas</translation>
    </message>
    <message>
        <source>拖到画布可移出本组 · ⌥ 拖添加引用</source>
        <translation>Drag onto the canvas to move out of this group · Ctrl+drag to add a reference</translation>
    </message>
    <message>
        <source>把所选放进一个日历框架</source>
        <translation>Put the selection into a calendar frame</translation>
    </message>
    <message>
        <source>上一单的结果页还开着：先关掉它</source>
        <translation>The previous order&apos;s result page is still open: close it first</translation>
    </message>
    <message>
        <source>有动作正在进行：先完成或撤销它</source>
        <translation>An action is in progress: finish or undo it first</translation>
    </message>
    <message>
        <source>整理正在进行中</source>
        <translation>Organizing is in progress</translation>
    </message>
    <message>
        <source>已有整理方案在审阅栏待确认，先应用或取消它</source>
        <translation>An organize proposal awaits confirmation in the review bar: apply or cancel it first</translation>
    </message>
    <message>
        <source>上一次重命名失败了：先关掉错误提示再重试</source>
        <translation>The last rename failed: close the error message, then retry</translation>
    </message>
    <message numerus="yes">
        <source>%lld 张散卡可以放进组</source>
        <translation>
            <numerusform>%lld loose card can go into a group</numerusform>
            <numerusform>%lld loose cards can go into groups</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>批量重命名 · 选中 %lld 项</source>
        <translation>
            <numerusform>Batch Rename · %lld Item Selected</numerusform>
            <numerusform>Batch Rename · %lld Items Selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>待放进组 (%lld)</source>
        <translation>
            <numerusform>To Place in Groups (%lld)</numerusform>
            <numerusform>To Place in Groups (%lld)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>新文件 · 待加入 (%lld)</source>
        <translation>
            <numerusform>New Files · To Add (%lld)</numerusform>
            <numerusform>New Files · To Add (%lld)</numerusform>
        </translation>
    </message>
    <message>
        <source>忽略这些</source>
        <translation>Ignore These</translation>
    </message>
    <message>
        <source>全部加入</source>
        <translation>Add All</translation>
    </message>
    <message>
        <source>全部忽略</source>
        <translation>Ignore All</translation>
    </message>
    <message>
        <source>全部放进组</source>
        <translation>Place All in Groups</translation>
    </message>
    <message>
        <source>新文件</source>
        <translation>New Files</translation>
    </message>
    <message>
        <source>正在加入…</source>
        <translation>Adding…</translation>
    </message>
    <message>
        <source>正在纳入 %lld/%lld 个文件…</source>
        <translation>Adding %lld/%lld files…</translation>
    </message>
    <message numerus="yes">
        <source>正在写入 %lld 张卡片，稍等</source>
        <translation>
            <numerusform>Writing %lld card, one moment</numerusform>
            <numerusform>Writing %lld cards, one moment</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个组</source>
        <translation>
            <numerusform>%lld group</numerusform>
            <numerusform>%lld groups</numerusform>
        </translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Images</translation>
    </message>
    <message>
        <source>文档</source>
        <translation>Documents</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>音频</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>安装包</source>
        <translation>Installers</translation>
    </message>
    <message>
        <source>压缩包</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>Other</translation>
    </message>
    <message numerus="yes">
        <source>另 %lld 类</source>
        <translation>
            <numerusform>%lld more type</numerusform>
            <numerusform>%lld more types</numerusform>
        </translation>
    </message>
    <message>
        <source>同源文件 · %@</source>
        <translation>Same Origin · %@</translation>
    </message>
    <message numerus="yes">
        <source>%@ · %lld 个成员</source>
        <translation>
            <numerusform>%@ · %lld member</numerusform>
            <numerusform>%@ · %lld members</numerusform>
        </translation>
    </message>
    <message>
        <source>相关文件，手动关联，%@</source>
        <translation>Related file, manual link, %@</translation>
    </message>
    <message>
        <source>%@，标签%@</source>
        <translation>%@, label %@</translation>
    </message>
    <message>
        <source>无方向</source>
        <translation>No direction</translation>
    </message>
    <message>
        <source>由当前文件指向该文件</source>
        <translation>From this file to that file</translation>
    </message>
    <message>
        <source>由该文件指向当前文件</source>
        <translation>From that file to this file</translation>
    </message>
    <message>
        <source>相关文件，%@，已确认</source>
        <translation>Related files, %@, confirmed</translation>
    </message>
    <message>
        <source>相关文件，%@</source>
        <translation>Related files, %@</translation>
    </message>
    <message numerus="yes">
        <source>还有 %lld 条手动关联</source>
        <translation>
            <numerusform>%lld more manual link</numerusform>
            <numerusform>%lld more manual links</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有 %lld 组相关文件</source>
        <translation>
            <numerusform>%lld more group of related files</numerusform>
            <numerusform>%lld more groups of related files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有 %lld 个 AI 发现</source>
        <translation>
            <numerusform>%lld more AI finding</numerusform>
            <numerusform>%lld more AI findings</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>AI 发现 %lld 个可能相关</source>
        <translation>
            <numerusform>AI found %lld possibly related</numerusform>
            <numerusform>AI found %lld possibly related</numerusform>
        </translation>
    </message>
    <message>
        <source>AI 发现 · 你确认于 %@</source>
        <translation>AI finding · you confirmed on %@</translation>
    </message>
    <message>
        <source>↳ 落盘 %@（自动避让重名）</source>
        <translation>↳ Saved as %@ (renamed to avoid a clash)</translation>
    </message>
    <message>
        <source>↳ 落盘 %@</source>
        <translation>↳ Saved as %@</translation>
    </message>
    <message numerus="yes">
        <source>重命名提案 · %lld 项</source>
        <translation>
            <numerusform>Rename Proposal · %lld Item</numerusform>
            <numerusform>Rename Proposal · %lld Items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>跳过 %lld 个（保留原名）</source>
        <translation>
            <numerusform>Skipped %lld (name kept)</numerusform>
            <numerusform>Skipped %lld (names kept)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld 个重命名失败（目标被占用 / 源已移动）——已成功的已改名，可重试或取消</source>
        <translation>
            <numerusform>%lld rename failed (target taken / source moved) — the others were renamed; retry or cancel</numerusform>
            <numerusform>%lld renames failed (target taken / source moved) — the others were renamed; retry or cancel</numerusform>
        </translation>
    </message>
    <message>
        <source>%1$@ (%2$lld)</source>
        <translation>%1$@ (%2$lld)</translation>
    </message>
    <message numerus="yes">
        <source>另有 %lld 张散卡没找到合适的组，留在画布上</source>
        <translation>
            <numerusform>%lld more loose card found no fitting group and stays on the canvas</numerusform>
            <numerusform>%lld more loose cards found no fitting group and stay on the canvas</numerusform>
        </translation>
    </message>
    <message>
        <source>定位组%@，%lld 个文件</source>
        <translation>Locate group %@, %lld files</translation>
    </message>
    <message>
        <source>重复</source>
        <translation>Duplicates</translation>
    </message>
    <message>
        <source>版本</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>配套</source>
        <translation>Sets</translation>
    </message>
    <message>
        <source>同来源</source>
        <translation>Same Origin</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>关联的文件</source>
        <translation>Linked Files</translation>
    </message>
    <message>
        <source>标签</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>写一句这是什么关系（可不填）</source>
        <translation>Say how they relate (optional)</translation>
    </message>
    <message>
        <source>方向</source>
        <translation>Direction</translation>
    </message>
    <message>
        <source>删除关联</source>
        <translation>Delete Link</translation>
    </message>
    <message>
        <source>文件信息</source>
        <translation>File Info</translation>
    </message>
    <message>
        <source>创建时间</source>
        <translation>Created</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
    <message>
        <source>相关文件</source>
        <translation>Related Files</translation>
    </message>
    <message>
        <source>最后已知路径</source>
        <translation>Last Known Path</translation>
    </message>
    <message>
        <source>文件路径</source>
        <translation>File Path</translation>
    </message>
    <message>
        <source>读取中…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>Unreadable</translation>
    </message>
    <message>
        <source>已归档 · 只读</source>
        <translation>Archived · Read-Only</translation>
    </message>
    <message>
        <source>取消归档后可以编辑</source>
        <translation>Unarchive the space to edit it</translation>
    </message>
    <message>
        <source>新建议</source>
        <translation>New Suggestions</translation>
    </message>
    <message>
        <source>详情</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>关联</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>空间概况</source>
        <translation>Space Overview</translation>
    </message>
    <message>
        <source>多选栏·分组</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>多选栏·文件</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>摘要</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>备注</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>成员</source>
        <translation>Members</translation>
    </message>
    <message>
        <source>关闭预览</source>
        <translation>Close Preview</translation>
    </message>
    <message>
        <source>放大预览，查看内容</source>
        <translation>Enlarge the preview to see the content</translation>
    </message>
    <message>
        <source>AI 生成 · 改过就不再自动更新</source>
        <translation>AI-generated · no longer updated once edited</translation>
    </message>
    <message>
        <source>加标签，逗号隔开，回车</source>
        <translation>Add tags, separated by commas, then Return</translation>
    </message>
    <message>
        <source>已展开</source>
        <translation>Expanded</translation>
    </message>
    <message>
        <source>已折叠</source>
        <translation>Collapsed</translation>
    </message>
    <message>
        <source>按下以折叠</source>
        <translation>Press to collapse</translation>
    </message>
    <message>
        <source>按下以展开</source>
        <translation>Press to expand</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>AI 解读</source>
        <translation>AI reading</translation>
    </message>
    <message>
        <source>尚未解读</source>
        <translation>Not read yet</translation>
    </message>
    <message>
        <source>解读中…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>用途</source>
        <translation>Purpose</translation>
    </message>
    <message>
        <source>主题</source>
        <translation>Topic</translation>
    </message>
    <message>
        <source>关键信息</source>
        <translation>Key facts</translation>
    </message>
    <message>
        <source>尺寸</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>拍摄</source>
        <translation>Taken</translation>
    </message>
    <message>
        <source>相机</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>分辨率</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>标题</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>艺人</source>
        <translation>Artist</translation>
    </message>
    <message>
        <source>专辑</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>重复文件</source>
        <translation>Duplicates</translation>
    </message>
    <message>
        <source>多个版本</source>
        <translation>Versions</translation>
    </message>
    <message>
        <source>配套文件</source>
        <translation>File Set</translation>
    </message>
    <message>
        <source>同一来源</source>
        <translation>Same Origin</translation>
    </message>
    <message>
        <source>建议未能更新，请重试</source>
        <translation>The suggestion wasn&apos;t updated. Please try again.</translation>
    </message>
    <message>
        <source>筛选</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>已选</source>
        <translation>Selected</translation>
    </message>
    <message>
        <source>点击选中这条关联（画布点亮，可改标签、方向或删除）</source>
        <translation>Click to select this link (highlighted on the canvas; change its label or direction, or delete it)</translation>
    </message>
    <message>
        <source>相关文件·收起</source>
        <translation>Show Fewer</translation>
    </message>
    <message>
        <source>已确认</source>
        <translation>Confirmed</translation>
    </message>
    <message>
        <source>为什么相关</source>
        <translation>Why Related</translation>
    </message>
    <message>
        <source>已固定</source>
        <translation>Pinned</translation>
    </message>
    <message>
        <source>取消固定</source>
        <translation>Unpin</translation>
    </message>
    <message>
        <source>固定说明</source>
        <translation>Pin the explanation</translation>
    </message>
    <message>
        <source>最近修改</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>已在废纸篓</source>
        <translation>In the Trash</translation>
    </message>
    <message>
        <source>在画布上找到</source>
        <translation>Find on the canvas</translation>
    </message>
    <message>
        <source>现在无法打开</source>
        <translation>Can&apos;t open now</translation>
    </message>
    <message>
        <source>现在无法预览</source>
        <translation>Can&apos;t preview now</translation>
    </message>
    <message>
        <source>收起 AI 发现</source>
        <translation>Hide AI findings</translation>
    </message>
    <message>
        <source>展开 AI 发现</source>
        <translation>Show AI findings</translation>
    </message>
    <message>
        <source>忽略</source>
        <translation>Ignore</translation>
    </message>
    <message numerus="yes">
        <source>命中 %lld 张，已在画布高亮</source>
        <translation>
            <numerusform>%lld card matched, highlighted on the canvas</numerusform>
            <numerusform>%lld cards matched, highlighted on the canvas</numerusform>
        </translation>
    </message>
    <message>
        <source>命中 0 张</source>
        <translation>0 cards matched</translation>
    </message>
    <message>
        <source>空间设置</source>
        <translation>Space Settings</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>空间名称</source>
        <translation>Space name</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>可以不填</source>
        <translation>Optional</translation>
    </message>
    <message>
        <source>颜色</source>
        <translation>Color</translation>
    </message>
    <message>
        <source>默认文件夹</source>
        <translation>Default Folder</translation>
    </message>
    <message>
        <source>监控的文件夹</source>
        <translation>Watched Folders</translation>
    </message>
    <message>
        <source>监控的文件夹里有新文件时，会提示是否加入</source>
        <translation>When new files appear in a watched folder, you are asked whether to add them</translation>
    </message>
    <message>
        <source>文件类型</source>
        <translation>File Types</translation>
    </message>
    <message>
        <source>只要这些</source>
        <translation>Only These</translation>
    </message>
    <message>
        <source>设置未保存。请检查名称并重试。</source>
        <translation>Settings not saved. Check the name and try again.</translation>
    </message>
    <message>
        <source>放弃没保存的文字</source>
        <translation>Discard Unsaved Text</translation>
    </message>
    <message>
        <source>改了马上生效</source>
        <translation>Changes take effect at once</translation>
    </message>
    <message>
        <source>整理后文件默认放这里</source>
        <translation>Organized files go here by default</translation>
    </message>
    <message>
        <source>停止监控</source>
        <translation>Stop Watching</translation>
    </message>
    <message>
        <source>选择要发现的文件类型，可多选。已有文件不受影响。</source>
        <translation>Choose the file types to discover; several are allowed. Files already added are not affected.</translation>
    </message>
    <message>
        <source>文件类型未保存，请重试。</source>
        <translation>File types not saved. Please try again.</translation>
    </message>
    <message>
        <source>停止监控（已加入的文件不受影响）</source>
        <translation>Stop watching (files already added are not affected)</translation>
    </message>
    <message>
        <source>还没有监控的文件夹</source>
        <translation>No watched folders yet</translation>
    </message>
    <message>
        <source>已忽略的文件夹</source>
        <translation>Ignored Folders</translation>
    </message>
    <message>
        <source>重新提示这个文件夹的新文件</source>
        <translation>Offer new files from this folder again</translation>
    </message>
    <message>
        <source>解除未完成——该目录仍处于忽略状态</source>
        <translation>Not released — the folder is still ignored</translation>
    </message>
    <message>
        <source>无法读取已忽略目录——已有规则可能仍在生效，重新打开可重试</source>
        <translation>Could not read the ignored folders — existing rules may still apply; reopen to try again</translation>
    </message>
    <message>
        <source>基本信息</source>
        <translation>Basics</translation>
    </message>
    <message>
        <source>已忽略</source>
        <translation>Ignored</translation>
    </message>
    <message>
        <source>已忽略的文件</source>
        <translation>Ignored Files</translation>
    </message>
    <message>
        <source>重新提示这个文件</source>
        <translation>Offer this file again</translation>
    </message>
    <message>
        <source>解除未完成——该文件仍处于忽略状态</source>
        <translation>Not released — the file is still ignored</translation>
    </message>
    <message>
        <source>无法读取已忽略文件——已有规则可能仍在生效，重新打开可重试</source>
        <translation>Could not read the ignored files — existing rules may still apply; reopen to try again</translation>
    </message>
    <message>
        <source>默认文件夹 %@</source>
        <translation>Default folder %@</translation>
    </message>
    <message>
        <source>整理时，组默认移到「默认文件夹/组名」：%@</source>
        <translation>When organizing, groups move to “default folder/group name” by default: %@</translation>
    </message>
    <message>
        <source>还没有文件夹</source>
        <translation>No folder yet</translation>
    </message>
    <message>
        <source>更改…</source>
        <translation>Change…</translation>
    </message>
    <message>
        <source>恢复默认</source>
        <translation>Restore Default</translation>
    </message>
    <message>
        <source>用建空间时的文件夹</source>
        <translation>Use the folder the space was created from</translation>
    </message>
    <message>
        <source>回到建空间时的目录：%@</source>
        <translation>Back to the folder the space was created from: %@</translation>
    </message>
    <message>
        <source>%1$@ · %2$lld 个文件待移动</source>
        <translation>%1$@ · files waiting to move: %2$lld</translation>
    </message>
    <message>
        <source>新建空间</source>
        <translation>New Space</translation>
    </message>
    <message>
        <source>新建空间…</source>
        <translation>New Space…</translation>
    </message>
    <message>
        <source>已归档空间…</source>
        <translation>Archived Spaces…</translation>
    </message>
    <message>
        <source>无法保存空间顺序，请重试。</source>
        <translation>The order of spaces could not be saved. Please try again.</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>缩放</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>使用中</source>
        <translation>In Use</translation>
    </message>
    <message>
        <source>检查 %lld 个待移动文件</source>
        <translation>Review files waiting to move: %lld</translation>
    </message>
    <message>
        <source>解封后可检查 %lld 个待移动文件</source>
        <translation>Unarchive to review files waiting to move: %lld</translation>
    </message>
    <message>
        <source>完成当前操作后再检查 %lld 个待移动文件</source>
        <translation>Finish the current operation to review files waiting to move: %lld</translation>
    </message>
    <message>
        <source>%1$@ · %2$lld 项</source>
        <translation>%1$@ · items: %2$lld</translation>
    </message>
    <message>
        <source>%lld 待移动</source>
        <translation>To move: %lld</translation>
    </message>
    <message>
        <source>%lld 项</source>
        <translation>Items: %lld</translation>
    </message>
    <message>
        <source>设置…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>大纲</source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>收起大纲</source>
        <translation>Collapse Outline</translation>
    </message>
    <message>
        <source>空间里还没有卡片</source>
        <translation>No cards in this space yet</translation>
    </message>
    <message>
        <source>空间设置…</source>
        <translation>Space Settings…</translation>
    </message>
    <message>
        <source>归档</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>移除空间…</source>
        <translation>Remove Space…</translation>
    </message>
    <message>
        <source>好</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>加入监控</source>
        <translation>Watch Folder</translation>
    </message>
    <message>
        <source>设为默认文件夹</source>
        <translation>Set as Default Folder</translation>
    </message>
    <message>
        <source>这个空间正在移动文件，请等它结束后再试</source>
        <translation>This space is already moving files. Try again once that has finished.</translation>
    </message>
    <message>
        <source>这个空间已归档，不能移动其中的文件</source>
        <translation>This space is archived, so its files can&apos;t be moved.</translation>
    </message>
    <message>
        <source>数据库正被其他程序占用，请稍后再试</source>
        <translation>Another program is using the database. Try again in a moment.</translation>
    </message>
    <message>
        <source>有文件无法移动，请先处理标出的问题</source>
        <translation>Some files can&apos;t be moved. Deal with the marked problems first.</translation>
    </message>
    <message>
        <source>文件在检查之后有了变化，请重新检查后再试</source>
        <translation>The files changed after the check. Check again, then try again.</translation>
    </message>
    <message>
        <source>没有需要移动的文件</source>
        <translation>There are no files to move.</translation>
    </message>
    <message>
        <source>操作没有完成，详情已写入日志</source>
        <translation>The operation didn&apos;t finish. The details are in the log.</translation>
    </message>
    <message>
        <source>这个空间的另一项文件操作还在进行，请等它结束后再试</source>
        <translation>Another file operation of this space is still running. Try again once it has finished.</translation>
    </message>
    <message>
        <source>文件未能完整保存。请检查源文件和保存位置后重试。</source>
        <translation>The files could not be saved completely. Check the source files and the saving location, then try again.</translation>
    </message>
    <message>
        <source>外来文件</source>
        <translation>Files from Other Apps</translation>
    </message>
    <message>
        <source>从临时目录或缓存拖入的文件会保存独立副本；其他文件保持引用。移除卡片或清空暂存架不会删除副本。</source>
        <translation>Files dropped from temporary folders or caches are saved as independent copies; other files stay referenced where they are. Removing cards or clearing the shelf does not delete the copies.</translation>
    </message>
    <message>
        <source>副本存在</source>
        <translation>Copies Saved In</translation>
    </message>
    <message>
        <source>检查已添加的文件…</source>
        <translation>Check Added Files…</translation>
    </message>
    <message>
        <source>更改位置仅影响以后的保存。无法识别的来源，可在文件检查中选择保存独立副本。</source>
        <translation>Changing the location affects only future copies. For sources that cannot be recognised, you can save independent copies in the file check.</translation>
    </message>
    <message>
        <source>为已添加的文件保存副本</source>
        <translation>Save Copies of Added Files</translation>
    </message>
    <message>
        <source>保存后，所有空间和暂存架都使用副本，源文件保持原样。未列为风险不代表源文件不会被清理。</source>
        <translation>Once saved, every space and the shelf use the copy; the source file stays as it is. A file not listed as at risk may still be cleaned up.</translation>
    </message>
    <message>
        <source>仅显示临时目录和旧下载导入文件</source>
        <translation>Show only files from temporary folders and old download imports</translation>
    </message>
    <message>
        <source>保存副本</source>
        <translation>Save Copy</translation>
    </message>
    <message>
        <source>源文件缺失或不可读取，请重新获取</source>
        <translation>The source file is missing or unreadable. Get it again.</translation>
    </message>
    <message>
        <source>已保存</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>没有符合条件的文件</source>
        <translation>No matching files</translation>
    </message>
    <message>
        <source>请选择临时目录和缓存之外的保存位置。</source>
        <translation>Choose a saving location outside temporary folders and caches.</translation>
    </message>
    <message>
        <source>文件或引用已变化，本次未切换到副本。请刷新后重试。</source>
        <translation>The file or its reference changed, so the copy was not used. Refresh and try again.</translation>
    </message>
    <message>
        <source>文件夹包含链接、替身或不支持的项目，无法保存独立副本。</source>
        <translation>The folder contains links, aliases or unsupported items, so no independent copy can be saved.</translation>
    </message>
    <message>
        <source>此文件有未撤销的文件操作记录，请先处理这些操作，或在访达中另存文件。</source>
        <translation>This file has file operations that are not undone yet. Settle them first, or save the file elsewhere in the File Manager.</translation>
    </message>
    <message>
        <source>上移</source>
        <translation>Move Up</translation>
    </message>
    <message>
        <source>下移</source>
        <translation>Move Down</translation>
    </message>
    <message>
        <source>删除阶段</source>
        <translation>Remove Stage</translation>
    </message>
    <message>
        <source>阶段</source>
        <translation>Stages</translation>
    </message>
    <message>
        <source>添加阶段</source>
        <translation>Add Stage</translation>
    </message>
    <message>
        <source>日历视图</source>
        <translation>Calendar View</translation>
    </message>
    <message>
        <source>拖到日期即可安排，拖回待安排即可取消。</source>
        <translation>Drag onto a date to schedule; drag back to Unscheduled to cancel.</translation>
    </message>
    <message numerus="yes">
        <source>未绑定去向 · %lld 个文件跳过</source>
        <translation>
            <numerusform>No destination · %lld file skipped</numerusform>
            <numerusform>No destination · %lld files skipped</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可移动的文件。可返回绑定去向目录，或为列加入文件。</source>
        <translation>There are no files to move. Go back to bind destination folders, or add files to the columns.</translation>
    </message>
    <message>
        <source>无法接收此项目，请先保存到 Finder 后重试</source>
        <translation>Can&apos;t take this item. Save it in the File Manager first, then try again.</translation>
    </message>
    <message>
        <source>组“%1$@”，%2$lld 项</source>
        <translation>Group “%1$@”, items: %2$lld</translation>
    </message>
    <message>
        <source>放回“%@”</source>
        <translation>Put Back to “%@”</translation>
    </message>
    <message>
        <source>放回“%@”（已归档）</source>
        <translation>Put Back to “%@” (Archived)</translation>
    </message>
    <message>
        <source>放回“%@”（整理中）</source>
        <translation>Put Back to “%@” (Organizing)</translation>
    </message>
    <message>
        <source>现在无法放回</source>
        <translation>Can&apos;t put back right now</translation>
    </message>
    <message>
        <source>暂存架</source>
        <translation>Shelf</translation>
    </message>
    <message>
        <source>把文件拖到这里</source>
        <translation>Drag files here</translation>
    </message>
    <message>
        <source>移出暂存架</source>
        <translation>Remove from Shelf</translation>
    </message>
    <message>
        <source>整组移出暂存架</source>
        <translation>Remove Group from Shelf</translation>
    </message>
    <message>
        <source>拖到 Finder</source>
        <translation>Drag to the File Manager</translation>
    </message>
    <message>
        <source>拖回画布恢复成组</source>
        <translation>Drag back to a canvas to restore the group</translation>
    </message>
    <message>
        <source>MIT 及附带声明</source>
        <translation>MIT and bundled notices</translation>
    </message>
    <message>
        <source>BSD 及附带声明</source>
        <translation>BSD and bundled notices</translation>
    </message>
    <message>
        <source>MIT（修改版）</source>
        <translation>MIT (modified)</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation>You’re up to date</translation>
    </message>
    <message>
        <source>发现新版本 %@</source>
        <translation>Version %@ is available</translation>
    </message>
    <message>
        <source>无法检查更新：%@</source>
        <translation>Couldn’t check for updates: %@</translation>
    </message>
    <message>
        <source>未配置更新源</source>
        <translation>No update feed is configured</translation>
    </message>
    <message>
        <source>开源许可</source>
        <translation>Open-Source Licenses</translation>
    </message>
    <message>
        <source>无法读取此许可文本。请重新安装 Zelvo Rozidedor。</source>
        <translation>This license text can’t be read. Please reinstall Zelvo Rozidedor.</translation>
    </message>
    <message>
        <source>许可原文随应用附带，可离线查看。</source>
        <translation>The license texts come with the app and can be read offline.</translation>
    </message>
    <message>
        <source>感谢这些开源项目。</source>
        <translation>Thanks to these open-source projects.</translation>
    </message>
    <message numerus="yes">
        <source>显示全部 %lld 项</source>
        <translation>
            <numerusform>Show all %lld item</numerusform>
            <numerusform>Show all %lld items</numerusform>
        </translation>
    </message>
    <message>
        <source>还没有文件。把卡片拖进来即可。</source>
        <translation>No files yet. Drag cards in.</translation>
    </message>
    <message>
        <source>说说这组是什么，AI 整理时会参考</source>
        <translation>Say what this group is; the AI takes it into account when organizing</translation>
    </message>
    <message>
        <source>简介</source>
        <translation>Summary</translation>
    </message>
    <message>
        <source>改过就不再自动更新</source>
        <translation>No longer updated once edited</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
    <message numerus="yes">
        <source>其他空间 %lld 个文件</source>
        <translation>
            <numerusform>%lld file in other spaces</numerusform>
            <numerusform>%lld files in other spaces</numerusform>
        </translation>
    </message>
    <message>
        <source>其他空间没有</source>
        <translation>None in other spaces</translation>
    </message>
    <message>
        <source>搜索中…</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>暂时无法搜索</source>
        <translation>Search is unavailable right now</translation>
    </message>
    <message numerus="yes">
        <source>显示全部 %lld 个</source>
        <translation>
            <numerusform>Show all %lld</numerusform>
            <numerusform>Show all %lld</numerusform>
        </translation>
    </message>
    <message>
        <source>前往</source>
        <translation>Go</translation>
    </message>
    <message>
        <source>前往「%@」并定位</source>
        <translation>Go to “%@” and locate</translation>
    </message>
    <message>
        <source>也在：%@</source>
        <translation>Also in: %@</translation>
    </message>
    <message>
        <source>标签：%@</source>
        <translation>Tags: %@</translation>
    </message>
    <message>
        <source>实体：%@</source>
        <translation>Entities: %@</translation>
    </message>
    <message>
        <source>用途：%@</source>
        <translation>Purpose: %@</translation>
    </message>
    <message>
        <source>主题：%@</source>
        <translation>Topic: %@</translation>
    </message>
    <message>
        <source>摘要：%@</source>
        <translation>Summary: %@</translation>
    </message>
    <message>
        <source>备注：%@</source>
        <translation>Note: %@</translation>
    </message>
    <message>
        <source>↑↓ 选择&#x3000;↩ 前往</source>
        <translation>↑↓ Select&#x3000;↩ Go</translation>
    </message>
    <message>
        <source>更多</source>
        <translation>More</translation>
    </message>
    <message>
        <source>导出全部</source>
        <translation>Export All</translation>
    </message>
    <message>
        <source>导出所选</source>
        <translation>Export Selection</translation>
    </message>
    <message>
        <source>导出当前组</source>
        <translation>Export Current Group</translation>
    </message>
    <message>
        <source>正在给散卡找组…</source>
        <translation>Finding groups for loose cards…</translation>
    </message>
    <message>
        <source>搜索此空间</source>
        <translation>Search This Space</translation>
    </message>
    <message>
        <source>搜索所有空间</source>
        <translation>Search All Spaces</translation>
    </message>
    <message>
        <source>关闭搜索</source>
        <translation>Close Search</translation>
    </message>
    <message>
        <source>隐藏详情</source>
        <translation>Hide Details</translation>
    </message>
    <message>
        <source>显示详情</source>
        <translation>Show Details</translation>
    </message>
    <message>
        <source>隐藏大纲</source>
        <translation>Hide Outline</translation>
    </message>
    <message>
        <source>显示大纲</source>
        <translation>Show Outline</translation>
    </message>
    <message>
        <source>隐藏历史</source>
        <translation>Hide History</translation>
    </message>
    <message>
        <source>显示历史</source>
        <translation>Show History</translation>
    </message>
    <message>
        <source>只显示所选的关联</source>
        <translation>Show Only Selected Associations</translation>
    </message>
    <message>
        <source>显示所有关联</source>
        <translation>Show All Associations</translation>
    </message>
    <message>
        <source>菜单</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>%@菜单</source>
        <translation>%@ Menu</translation>
    </message>
    <message>
        <source>双击恢复 100%</source>
        <translation>Double-click to return to 100%</translation>
    </message>
    <message>
        <source>缩放比例</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>缩小</source>
        <translation>Zoom Out</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Zoom In</translation>
    </message>
    <message>
        <source>启动</source>
        <translation>Launch</translation>
    </message>
    <message>
        <source>启动时打开上次的空间</source>
        <translation>Open the last space at launch</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Application</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor</source>
        <translation>Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>开发版</source>
        <translation>Development build</translation>
    </message>
    <message>
        <source>通用</source>
        <translation>General</translation>
    </message>
    <message>
        <source>在无限画布上让每个文件各归其位</source>
        <translation>Give every file its place on an infinite canvas</translation>
    </message>
    <message>
        <source>文件留在原地——管理在画布上发生</source>
        <translation>Files stay where they are — organizing happens on the canvas</translation>
    </message>
    <message>
        <source>一件事一个空间，同一份文件可进多个空间（不是副本）</source>
        <translation>One space per task; the same file can be in several spaces (not a copy)</translation>
    </message>
    <message>
        <source>画布</source>
        <translation>Canvas</translation>
    </message>
    <message>
        <source>层层嵌套的文件夹，摊平成一眼全局的画布</source>
        <translation>Nested folders, flattened into one canvas you can take in at a glance</translation>
    </message>
    <message>
        <source>AI</source>
        <translation>AI</translation>
    </message>
    <message>
        <source>帮你整理文件的 AI 画布</source>
        <translation>An AI canvas that helps you organise your files</translation>
    </message>
    <message>
        <source>版本 %@</source>
        <translation>Version %@</translation>
    </message>
    <message>
        <source>开发者</source>
        <translation>Developer</translation>
    </message>
    <message>
        <source>帮助中心</source>
        <translation>Help Center</translation>
    </message>
    <message>
        <source>发送反馈…</source>
        <translation>Send Feedback…</translation>
    </message>
    <message>
        <source>使用暂存架</source>
        <translation>Use the shelf</translation>
    </message>
    <message>
        <source>启用后，暂存架可在关窗后继续运行，并在菜单栏中保持可达。</source>
        <translation>When on, the shelf keeps running after the window closes and stays within reach from the tray.</translation>
    </message>
    <message>
        <source>登录时启动</source>
        <translation>Launch at login</translation>
    </message>
    <message>
        <source>这是期望设置；实际是否生效以系统登录项状态为准。</source>
        <translation>This is what you want; whether it takes effect depends on the system&apos;s login item.</translation>
    </message>
    <message>
        <source>系统登录项</source>
        <translation>System login item</translation>
    </message>
    <message>
        <source>未开启</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>已开启</source>
        <translation>On</translation>
    </message>
    <message>
        <source>需要在系统设置里允许</source>
        <translation>Needs approval in System Settings</translation>
    </message>
    <message>
        <source>当前安装无法注册</source>
        <translation>This installation cannot register it</translation>
    </message>
    <message>
        <source>未能更新系统登录项：%@</source>
        <translation>Could not update the login item: %@</translation>
    </message>
    <message>
        <source>拖到 Finder 时</source>
        <translation>When dragging to the file manager</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>拖文件时自动出现</source>
        <translation>Appear while dragging files</translation>
    </message>
    <message>
        <source>拖动文件或画布卡片时，在指针所在屏幕显示接收靶。</source>
        <translation>While you drag files or canvas cards, a drop target appears on the screen under the pointer.</translation>
    </message>
    <message>
        <source>剩余 %lld credits</source>
        <translation>%lld credits left</translation>
    </message>
    <message>
        <source>本月共享试用池已用完；下月恢复，你也可以使用自己的 Key。</source>
        <translation>This month&apos;s shared trial pool is used up; it returns next month, or you can use your own key.</translation>
    </message>
    <message>
        <source>暂时无法读取额度，不影响已配置的自有 Key。</source>
        <translation>The balance cannot be read right now; a configured key of your own is not affected.</translation>
    </message>
    <message>
        <source>正在读取额度…</source>
        <translation>Reading the balance…</translation>
    </message>
    <message>
        <source>同意说明后显示余额</source>
        <translation>The balance shows once you agree to the terms</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>用 Zelvo AI</source>
        <translation>Use Zelvo AI</translation>
    </message>
    <message>
        <source>你主动使用 AI 功能时，相关文件内容、文件名或指令会经 Zelvo 中转发送给模型服务商处理。</source>
        <translation>When you use an AI feature, the file contents, file names or instructions involved are relayed by Zelvo to the model provider for processing.</translation>
    </message>
    <message>
        <source>Zelvo 不保存请求正文与回答，只保留计量、防滥用与服务稳定性所需的元数据，如身份、用量、模型、功能类型、请求状态、错误类型与耗时。</source>
        <translation>Zelvo does not keep request bodies or answers; it keeps only the metadata needed for metering, abuse prevention and service stability, such as identity, usage, model, feature type, request status, error type and duration.</translation>
    </message>
    <message>
        <source>同意并继续</source>
        <translation>Agree and Continue</translation>
    </message>
    <message>
        <source>暂不</source>
        <translation>Not Now</translation>
    </message>
    <message>
        <source>用自己的密钥</source>
        <translation>Use My Own Key</translation>
    </message>
    <message>
        <source>查看说明…</source>
        <translation>Review the Terms…</translation>
    </message>
    <message>
        <source>隐私政策</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>开箱即用，按次消耗 credit；含快速分类。</source>
        <translation>Ready to use; each request spends credits. Includes quick sorting.</translation>
    </message>
    <message>
        <source>自己的密钥</source>
        <translation>Own Key</translation>
    </message>
    <message>
        <source>连接你自己的模型服务，费用由服务商直接结算。</source>
        <translation>Connect your own model service; the provider bills you directly.</translation>
    </message>
    <message>
        <source>余额</source>
        <translation>Balance</translation>
    </message>
    <message>
        <source>credits</source>
        <translation>credits</translation>
    </message>
    <message>
        <source>额度已用完。充值后即可继续使用 Zelvo AI，也可以改用自己的 Key。</source>
        <translation>Your credits are used up. Top up to keep using Zelvo AI, or switch to your own key.</translation>
    </message>
    <message>
        <source>赠送</source>
        <translation>Gift</translation>
    </message>
    <message>
        <source>已购</source>
        <translation>Purchased</translation>
    </message>
    <message>
        <source>合计</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>先用赠送额度，再用付费额度。</source>
        <translation>Gift credits are spent before purchased ones.</translation>
    </message>
    <message>
        <source>使用 AI 功能时按次消耗 credits，不同功能消耗不同，以余额变化为准。</source>
        <translation>AI features spend credits per request; features cost different amounts, as the balance shows.</translation>
    </message>
    <message>
        <source>改用自己的密钥</source>
        <translation>Switch to My Own Key</translation>
    </message>
    <message>
        <source>模型与思考深度由 Zelvo 按功能选定。请求经 Zelvo 中转发送给模型服务商；Zelvo 不保存请求正文与回答。</source>
        <translation>Zelvo chooses the model and reasoning depth for each feature. Requests are relayed by Zelvo to the model provider; Zelvo does not keep request bodies or answers.</translation>
    </message>
    <message>
        <source>内置服务含快速分类；使用自己的 Key 时，分类改由你的文本模型完成，速度较慢。</source>
        <translation>The built-in service includes quick sorting; with your own key, sorting is done by your text model, which is slower.</translation>
    </message>
    <message>
        <source>视觉功能需要单独配置视觉模型。未配置时，图片只做本地文字识别。</source>
        <translation>Vision features need a vision model of their own. Without one, images only get local text recognition.</translation>
    </message>
    <message>
        <source>还没填密钥</source>
        <translation>No key entered yet</translation>
    </message>
    <message>
        <source>还没填模型名</source>
        <translation>No model name entered yet</translation>
    </message>
    <message>
        <source>Base URL 格式不正确（示例：https://api.deepseek.com）</source>
        <translation>The base URL is not valid (example: https://api.deepseek.com)</translation>
    </message>
    <message>
        <source>选择由谁提供 AI 功能。切换不会清除任何 Key，余额也会保留。</source>
        <translation>Choose who provides the AI features. Switching clears no key and keeps your balance.</translation>
    </message>
    <message>
        <source>文字模型</source>
        <translation>Text Model</translation>
    </message>
    <message>
        <source>图片模型（可选）</source>
        <translation>Image Model (Optional)</translation>
    </message>
    <message>
        <source>如 deepseek-v4-pro</source>
        <translation>e.g. deepseek-v4-pro</translation>
    </message>
    <message>
        <source>如 qwen3-vl-plus / gpt-5.6</source>
        <translation>e.g. qwen3-vl-plus / gpt-5.6</translation>
    </message>
    <message>
        <source>OCR：本地 Apple Vision（免费离线，无需配置）</source>
        <translation>OCR: local Tesseract (free, offline, nothing to set up)</translation>
    </message>
    <message>
        <source>思考深度</source>
        <translation>Reasoning Depth</translation>
    </message>
    <message>
        <source>适用于所有模型</source>
        <translation>Applies to every model</translation>
    </message>
    <message>
        <source>Provider 默认</source>
        <translation>Provider Default</translation>
    </message>
    <message>
        <source>节省</source>
        <translation>Economy</translation>
    </message>
    <message>
        <source>平衡</source>
        <translation>Balanced</translation>
    </message>
    <message>
        <source>深入</source>
        <translation>Deep</translation>
    </message>
    <message>
        <source>不发送思考控制参数，由模型服务决定。</source>
        <translation>Sends no reasoning parameters; the model service decides.</translation>
    </message>
    <message>
        <source>所有任务尽量关闭思考；无法关闭时使用最低合法档。</source>
        <translation>Turns reasoning off for every task where possible, otherwise uses the lowest allowed level.</translation>
    </message>
    <message>
        <source>后台理解关闭思考，整理、重命名和 Agent 由模型服务决定。</source>
        <translation>Background understanding runs without reasoning; organising, renaming and the agent leave it to the model service.</translation>
    </message>
    <message>
        <source>后台理解使用低档，整理、重命名和 Agent 使用高档。</source>
        <translation>Background understanding uses a low level; organising, renaming and the agent use a high level.</translation>
    </message>
    <message>
        <source>不同服务的思考档位能力不等价。</source>
        <translation>Reasoning levels are not equivalent across services.</translation>
    </message>
    <message>
        <source>Key 未能存入钥匙串（写入被拒），当前配置不会生效</source>
        <translation>The key could not be stored in the keyring (the write was refused); this configuration will not take effect</translation>
    </message>
    <message>
        <source>Base URL（如 https://api.deepseek.com）</source>
        <translation>Base URL (e.g. https://api.deepseek.com)</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API Key</translation>
    </message>
    <message>
        <source>模型（%@）</source>
        <translation>Model (%@)</translation>
    </message>
    <message>
        <source>常用平台</source>
        <translation>Common Platforms</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>如 %@</source>
        <translation>e.g. %@</translation>
    </message>
    <message>
        <source>本机已安装的模型名</source>
        <translation>The name of a model installed on this computer</translation>
    </message>
    <message>
        <source>API Key（本地服务未开启鉴权时可填任意占位）</source>
        <translation>API Key (any placeholder works when the local service has no authentication)</translation>
    </message>
    <message>
        <source>旧 Key 未能从钥匙串清除，已保留原平台配置</source>
        <translation>The old key could not be removed from the keyring; the previous platform&apos;s configuration was kept</translation>
    </message>
    <message>
        <source>测试连接</source>
        <translation>Test Connection</translation>
    </message>
    <message>
        <source>非本机地址须使用 https，以免密钥明文发送</source>
        <translation>Addresses on other machines must use https, so that the key is never sent in the clear</translation>
    </message>
    <message>
        <source>Key 未能从钥匙串读回（写入失败或授权被拒），运行时将视为未配置</source>
        <translation>The key could not be read back from the keyring (the write failed or access was refused); it will count as not configured</translation>
    </message>
    <message>
        <source>钥匙串中的 Key 与界面不一致（新 Key 写入未生效），请重新粘贴</source>
        <translation>The key in the keyring differs from the one shown (the new key was not stored); please paste it again</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>失败：%@</source>
        <translation>Failed: %@</translation>
    </message>
    <message>
        <source>失败：探针图生成失败</source>
        <translation>Failed: the probe image could not be made</translation>
    </message>
    <message>
        <source>能看图：%@</source>
        <translation>Sees images: %@</translation>
    </message>
    <message>
        <source>未知数据库启动错误</source>
        <translation>Unknown database start-up error</translation>
    </message>
    <message>
        <source>数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。
数据库：%@
原因：%@</source>
        <translation>The backup before the database upgrade failed; Zelvo Rozidedor left the database unchanged.
Database: %@
Reason: %@</translation>
    </message>
    <message>
        <source>数据库升级失败，Zelvo Rozidedor 未进入工作区。
数据库：%@
恢复点：%@
原因：%@</source>
        <translation>The database upgrade failed; Zelvo Rozidedor did not open your workspace.
Database: %@
Recovery point: %@
Reason: %@</translation>
    </message>
    <message>
        <source>无法安全升级数据库</source>
        <translation>The Database Could Not Be Upgraded Safely</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 没有进入工作区。请按下方诊断检查磁盘空间与数据目录权限，然后重试。</source>
        <translation>Zelvo Rozidedor did not open your workspace. Check the disk space and the permissions of the data folder as the diagnosis below says, then try again.</translation>
    </message>
    <message>
        <source>退出 Zelvo Rozidedor</source>
        <translation>Quit Zelvo Rozidedor</translation>
    </message>
    <message>
        <source>工具坞</source>
        <translation>Tool Dock</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>Updates</translation>
    </message>
    <message>
        <source>自动检查更新</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>每天最多向 %@ 查询一次版本信息，不发送任何标识。</source>
        <translation>Asks %@ for version information at most once a day and sends no identifying data.</translation>
    </message>
    <message>
        <source>自动下载并安装</source>
        <translation>Download and install automatically</translation>
    </message>
    <message>
        <source>新版本在后台下载，退出 Zelvo Rozidedor 时安装，下次打开即为新版。关闭后，发现新版本时会先询问你。</source>
        <translation>New versions download in the background and install when you quit Zelvo Rozidedor, so the next launch is up to date. When this is off, you are asked first when a new version is found.</translation>
    </message>
    <message>
        <source>隐私</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>发送崩溃报告</source>
        <translation>Send crash reports</translation>
    </message>
    <message>
        <source>崩溃后把系统生成的诊断报告发送到我们自己的服务器，不经第三方；不含文件名、路径或个人信息。</source>
        <translation>After a crash, the diagnostic report the system made is sent to our own server, through no third party; it holds no file names, paths or personal information.</translation>
    </message>
    <message>
        <source>发送匿名使用数据</source>
        <translation>Send anonymous usage data</translation>
    </message>
    <message>
        <source>只记录五类功能事件（如「新建了空间」）和 app 版本、系统版本等基础信息，经 %@（欧盟）匿名处理；不含文件名、路径或任何输入内容。</source>
        <translation>Only five kinds of feature events (such as “created a space”) and basic facts such as the app and system versions are recorded, processed anonymously by %@ (EU); no file names, paths or anything you type.</translation>
    </message>
    <message>
        <source>检查更新</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>AI 助手应用</source>
        <translation>AI Assistant Apps</translation>
    </message>
    <message>
        <source>在所有空间的工具坞显示，随时可以关闭。</source>
        <translation>Shown in the tool dock of every space. You can turn them off at any time.</translation>
    </message>
    <message>
        <source>Cowork · 已安装</source>
        <translation>Cowork · Installed</translation>
    </message>
    <message>
        <source>Cowork · 未安装</source>
        <translation>Cowork · Not installed</translation>
    </message>
    <message>
        <source>已安装</source>
        <translation>Installed</translation>
    </message>
    <message>
        <source>未安装</source>
        <translation>Not installed</translation>
    </message>
    <message>
        <source>已安装 · 只能打开</source>
        <translation>Installed · Open only</translation>
    </message>
    <message>
        <source>未安装 · 仅打开应用</source>
        <translation>Not installed · Opens the app only</translation>
    </message>
    <message>
        <source>自动识别已安装的应用</source>
        <translation>Installed apps are detected automatically</translation>
    </message>
    <message>
        <source>重新检查</source>
        <translation>Check Again</translation>
    </message>
    <message>
        <source>客户端无需预先启动。点击图标或确认打开材料时，Zelvo Rozidedor 会启动它。</source>
        <translation>The app doesn’t need to be running. Zelvo Rozidedor starts it when you click its icon or confirm opening the materials.</translation>
    </message>
    <message>
        <source>材料清单保存在「文稿 / Zelvo Materials」</source>
        <translation>Material lists are saved in “Documents / Zelvo Materials”</translation>
    </message>
    <message>
        <source>管理…</source>
        <translation>Manage…</translation>
    </message>
    <message>
        <source>固定 %@</source>
        <translation>Pin %@</translation>
    </message>
    <message>
        <source>说句人话让 AI 整理——先提议、你确认、随时撤销</source>
        <translation>Tell AI in plain words how to organize — it proposes, you confirm, undo any time</translation>
    </message>
    <message>
        <source>跳过引导</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>开始</source>
        <translation>Get Started</translation>
    </message>
    <message>
        <source>图片读取/降采样失败（格式不支持或无读取权限）</source>
        <translation>Couldn’t read or downscale the image (unsupported format or no permission to read it)</translation>
    </message>
    <message>
        <source>视觉描述为空：模型返回空响应</source>
        <translation>Empty image description: the model returned an empty response</translation>
    </message>
    <message>
        <source>视觉理解失败：%@</source>
        <translation>Image understanding failed: %@</translation>
    </message>
    <message>
        <source>理解为空：模型返回空响应</source>
        <translation>Empty understanding: the model returned an empty response</translation>
    </message>
    <message>
        <source>理解解析失败：非法 JSON</source>
        <translation>Couldn’t read the understanding: invalid JSON</translation>
    </message>
    <message>
        <source>理解失败：%@</source>
        <translation>Understanding failed: %@</translation>
    </message>
    <message>
        <source>简体中文</source>
        <translation>Simplified Chinese</translation>
    </message>
    <message>
        <source>英语</source>
        <translation>English</translation>
    </message>
    <message numerus="yes">
        <source>将重新理解 %lld 个文件。</source>
        <translation>
            <numerusform>%lld file will be understood again.</numerusform>
            <numerusform>%lld files will be understood again.</numerusform>
        </translation>
    </message>
    <message>
        <source>已更新 %1$lld / %2$lld 个文件</source>
        <translation>Updated %1$lld / %2$lld files</translation>
    </message>
    <message>
        <source>无法读取 AI 内容语言，请稍后重试。</source>
        <translation>Couldn’t read the AI content language. Try again later.</translation>
    </message>
    <message>
        <source>请先结束正在进行的 AI 操作，并处理待确认的提案，再更改语言。</source>
        <translation>Finish the AI work in progress and handle the proposals waiting for confirmation before changing the language.</translation>
    </message>
    <message>
        <source>未更改语言。资料库可能已变化，请重新选择并确认。</source>
        <translation>The language wasn’t changed. The library may have changed; choose and confirm again.</translation>
    </message>
    <message>
        <source>请先配置可用的 AI 服务，再继续更新。</source>
        <translation>Set up a working AI service, then continue the update.</translation>
    </message>
    <message>
        <source>AI 服务暂不可用，更新已暂停。请检查额度和服务设置后继续。</source>
        <translation>The AI service is unavailable, so the update is paused. Check your credits and service settings, then continue.</translation>
    </message>
    <message>
        <source>已暂停。已完成的内容会保留，可随时继续。</source>
        <translation>Paused. Finished content is kept; you can continue at any time.</translation>
    </message>
    <message>
        <source>部分文件尚未更新。请检查文件是否可访问及 AI 服务状态，然后继续更新。</source>
        <translation>Some files weren’t updated. Check that the files are accessible and the AI service is working, then continue.</translation>
    </message>
    <message>
        <source>AI 用什么语言</source>
        <translation>AI content language</translation>
    </message>
    <message>
        <source>用于所有空间新生成的 AI 内容，与界面语言分开设置。</source>
        <translation>Used for new AI content in every space; set separately from the interface language.</translation>
    </message>
    <message>
        <source>AI 内容语言已更改，存量内容已更新。</source>
        <translation>AI content language changed; existing content is up to date.</translation>
    </message>
    <message>
        <source>正在使用当前 AI 服务更新内容。</source>
        <translation>Updating content with the current AI service.</translation>
    </message>
    <message>
        <source>更新完成前，部分文件暂不能按 AI 内容搜索。文件名与备注仍可搜索。</source>
        <translation>Until the update finishes, some files can’t be found by their AI content. File names and notes can still be searched.</translation>
    </message>
    <message>
        <source>正在暂停…</source>
        <translation>Pausing…</translation>
    </message>
    <message>
        <source>待重新生成</source>
        <translation>Waiting to regenerate</translation>
    </message>
    <message>
        <source>无法读取文件，请连接所在磁盘或恢复文件访问权限。</source>
        <translation>Couldn’t read the file. Connect its disk or restore access to it.</translation>
    </message>
    <message>
        <source>AI 未能理解此文件，继续更新可重试。</source>
        <translation>AI couldn’t understand this file. Continue the update to try again.</translation>
    </message>
    <message>
        <source>更改 AI 语言？</source>
        <translation>Change the AI language?</translation>
    </message>
    <message>
        <source>没有需要更新的存量内容。新生成的内容将使用所选语言。</source>
        <translation>There is no existing content to update. New content will use the chosen language.</translation>
    </message>
    <message>
        <source>确认后，这些文件现有的 AI 内容会立即清除；切换回原语言也需要重新更新。</source>
        <translation>Once you confirm, the existing AI content of these files is cleared at once; switching back also needs a new update.</translation>
    </message>
    <message>
        <source>使用 Zelvo AI 会消耗 credits；使用自己的 API Key 会产生相应服务费用。</source>
        <translation>Zelvo AI uses credits; your own API key incurs that service’s charges.</translation>
    </message>
    <message>
        <source>已有组名、文件名、组简介，以及你编辑的摘要、备注和标签都会保留。</source>
        <translation>Group names, file names, group descriptions and the summaries, notes and tags you edited are kept.</translation>
    </message>
    <message>
        <source>可以暂停并继续更新。更改语言不会退还已消耗的额度。</source>
        <translation>You can pause and continue the update. Changing the language doesn’t refund credits already used.</translation>
    </message>
    <message>
        <source>只更改</source>
        <translation>Change only</translation>
    </message>
    <message>
        <source>更改并重新生成</source>
        <translation>Change and regenerate</translation>
    </message>
    <message>
        <source>文本模型：%@</source>
        <translation>Text model: %@</translation>
    </message>
    <message>
        <source>视觉模型：%@</source>
        <translation>Vision model: %@</translation>
    </message>
    <message>
        <source>模型未配置</source>
        <translation>Model not configured</translation>
    </message>
    <message>
        <source>模型不可用</source>
        <translation>Model unavailable</translation>
    </message>
    <message>
        <source>网络错误：%@</source>
        <translation>Network error: %@</translation>
    </message>
    <message>
        <source>请求无法构造</source>
        <translation>The request couldn&apos;t be built</translation>
    </message>
    <message>
        <source>响应无法解析</source>
        <translation>The response couldn&apos;t be read</translation>
    </message>
    <message>
        <source>响应无法解析：%@</source>
        <translation>The response couldn&apos;t be read: %@</translation>
    </message>
    <message>
        <source>请求被限流</source>
        <translation>Rate limited</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完</source>
        <translation>Zelvo&apos;s built-in allowance is used up</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完</source>
        <translation>Zelvo&apos;s free allowance for this month is used up</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停，充值后恢复。</source>
        <translation>Zelvo AI is paused and resumes once you top up.</translation>
    </message>
    <message>
        <source>此版本未配置 Zelvo AI：到「设置 › AI」改用自己的密钥</source>
        <translation>Zelvo AI is not configured in this build: switch to your own key in Settings › AI</translation>
    </message>
    <message>
        <source>此版本未配置 Zelvo AI 服务：不读取额度，也不发送任何请求。改用自己的密钥即可使用 AI 功能。</source>
        <translation>Zelvo AI is not configured in this build: no balance is read and no request is sent. Switch to your own key to use the AI features.</translation>
    </message>
    <message>
        <source>此版本未配置，无法使用；请改用自己的密钥。</source>
        <translation>Not configured in this build, so it cannot be used; switch to your own key.</translation>
    </message>
    <message>
        <source>此版本没有配置更新来源，不会检查更新。</source>
        <translation>This build has no update source, so it never checks for updates.</translation>
    </message>
    <message>
        <source>无法打开这个链接，可以复制地址到浏览器中打开</source>
        <translation>Couldn&apos;t open this link. Copy the address into your browser.</translation>
    </message>
    <message>
        <source>无法打开邮件应用，可以复制地址自己发邮件</source>
        <translation>Couldn&apos;t open a mail app. Copy the address to send the mail yourself.</translation>
    </message>
    <message>
        <source>无法打开这个位置，可以复制下面的路径</source>
        <translation>Couldn&apos;t open this location. Copy the path below.</translation>
    </message>
    <message>
        <source>无法在文件管理器中显示，可以复制下面的路径</source>
        <translation>Couldn&apos;t show this in the file manager. Copy the path below.</translation>
    </message>
    <message>
        <source>现在不能重命名</source>
        <translation>Renaming is not possible right now</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能补解读</source>
        <translation>An archived space is read-only; its files cannot be understood</translation>
    </message>
    <message>
        <source>让 AI 读这个文件，写下摘要、用途和主题</source>
        <translation>Let AI read this file and write its summary, purpose and topic</translation>
    </message>
    <message>
        <source>开始解读</source>
        <translation>Understand</translation>
    </message>
    <message>
        <source>文件较大，只显示开头部分</source>
        <translation>Large file: only its beginning is shown</translation>
    </message>
    <message>
        <source>权限不足</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>不允许的操作</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>只读文件系统</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>设备上没有剩余空间</source>
        <translation>No space left on device</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>没有那个文件或目录</source>
        <translation>No such file or directory</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>File exists</translation>
    </message>
    <message>
        <source>不能跨设备移动</source>
        <translation>Cannot move across devices</translation>
    </message>
    <message>
        <source>文件名过长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>设备或资源忙</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>不是目录</source>
        <translation>Not a directory</translation>
    </message>
    <message>
        <source>是一个目录</source>
        <translation>Is a directory</translation>
    </message>
    <message>
        <source>目录非空</source>
        <translation>Directory not empty</translation>
    </message>
    <message>
        <source>所在位置</source>
        <translation>Locations</translation>
    </message>
    <message>
        <source>移除此处引用：%@</source>
        <translation>Remove the reference here: %@</translation>
    </message>
    <message>
        <source>数据库文件已损坏，Zelvo Rozidedor 未修改它。
数据库：%@
恢复副本：%@
原因：%@</source>
        <translation>The database file is damaged; Zelvo Rozidedor left it unchanged.
Database: %@
Recovery copies: %@
Reason: %@</translation>
    </message>
    <message>
        <source>无</source>
        <translation>none</translation>
    </message>
    <message>
        <source>无法打开数据库</source>
        <translation>The Database Could Not Be Opened</translation>
    </message>
    <message>
        <source>数据库文件已损坏，Zelvo Rozidedor 没有改动它。可以退出后用下方列出的恢复副本替换它，然后重试。</source>
        <translation>The database file is damaged; Zelvo Rozidedor did not change it. You can quit, replace it with one of the recovery copies listed below, and try again.</translation>
    </message>
    <message>
        <source>数据库正被另一个程序使用</source>
        <translation>The Database Is in Use by Another Program</translation>
    </message>
    <message>
        <source>Zelvo Rozidedor 没有进入工作区。请关闭正在使用数据库的其他程序（例如另一个 Zelvo Rozidedor），然后重试。</source>
        <translation>Zelvo Rozidedor did not open your workspace. Close the other program that is using the database (for example another Zelvo Rozidedor), then try again.</translation>
    </message>
    <message>
        <source>参考「%@」，建议放入「%@」。</source>
        <translation>Based on “%@”, suggested for “%@”.</translation>
    </message>
    <message>
        <source>→ 放入「%@」</source>
        <translation>→ Into “%@”</translation>
    </message>
    <message>
        <source>方案涉及的内容已不在画布上，未做任何改动</source>
        <translation>The proposal&apos;s files are no longer on the canvas; nothing was changed</translation>
    </message>
    <message>
        <source>放进组中途失败，可 ⌘Z 撤销</source>
        <translation>Putting cards into groups failed partway; press Ctrl+Z to undo</translation>
    </message>
    <message>
        <source>整理中途失败，可 ⌘Z 撤销</source>
        <translation>Organizing failed partway; press Ctrl+Z to undo</translation>
    </message>
    <message>
        <source>已归档空间是只读的，不能整理</source>
        <translation>An archived space is read-only and can&apos;t be organized</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再整理</source>
        <translation>An organize or rename is in progress; finish or close it before organizing</translation>
    </message>
    <message>
        <source>空间里还没有文件，加入文件后再整理</source>
        <translation>The space has no files yet; add files, then organize</translation>
    </message>
    <message>
        <source>选中的卡片不在画布上，没有可分组的文件</source>
        <translation>The selected cards aren&apos;t on the canvas; there are no files to group</translation>
    </message>
    <message>
        <source>找不到要拆分的组（可能已被删除）</source>
        <translation>The group to split can&apos;t be found (it may have been deleted)</translation>
    </message>
    <message>
        <source>组还是空的，无法拆分</source>
        <translation>The group is still empty and can&apos;t be split</translation>
    </message>
    <message numerus="yes">
        <source>正在给选中的 %lld 张卡片分组，方案就绪后到审阅栏查看</source>
        <translation>
            <numerusform>Grouping the %lld selected card; see the review panel when the proposal is ready</numerusform>
            <numerusform>Grouping the %lld selected cards; see the review panel when the proposal is ready</numerusform>
        </translation>
    </message>
    <message>
        <source>正在拆分组，方案就绪后到审阅栏查看</source>
        <translation>Splitting the group; see the review panel when the proposal is ready</translation>
    </message>
    <message>
        <source>正在整理，方案就绪后到审阅栏查看</source>
        <translation>Organizing; see the review panel when the proposal is ready</translation>
    </message>
    <message>
        <source>固定到工具坞</source>
        <translation>Pin to Tool Dock</translation>
    </message>
    <message>
        <source>从工具坞移除</source>
        <translation>Remove from Tool Dock</translation>
    </message>
    <message>
        <source>%@（未安装）</source>
        <translation>%@ (Not Installed)</translation>
    </message>
    <message numerus="yes">
        <source>拖文件到 %@ 打开；点击可激活（%lld 个文件）</source>
        <translation>
            <numerusform>Drop files on %@ to open them; click to activate (%lld file)</numerusform>
            <numerusform>Drop files on %@ to open them; click to activate (%lld files)</numerusform>
        </translation>
    </message>
    <message>
        <source>拖文件到 %@ 打开；点击可激活</source>
        <translation>Drop files on %@ to open them; click to activate</translation>
    </message>
    <message>
        <source>切换到 %@</source>
        <translation>Switch to %@</translation>
    </message>
    <message>
        <source>从 Finder 拖入应用，固定到当前空间</source>
        <translation>Drag apps in from the File Manager to pin them to this space</translation>
    </message>
    <message>
        <source>取消归档后可以修改</source>
        <translation>Unarchive to make changes</translation>
    </message>
    <message numerus="yes">
        <source>用 %1$@ 打开 %2$lld 项</source>
        <translation>
            <numerusform>Open %2$lld item with %1$@</numerusform>
            <numerusform>Open %2$lld items with %1$@</numerusform>
        </translation>
    </message>
    <message>
        <source>松手固定</source>
        <translation>Release to Pin</translation>
    </message>
    <message>
        <source>可打开的文件 (%lld)</source>
        <translation>Openable Files (%lld)</translation>
    </message>
    <message>
        <source>全部打开 (%lld)</source>
        <translation>Open All (%lld)</translation>
    </message>
    <message>
        <source>此空间暂无可打开的文件</source>
        <translation>No files in this space can be opened</translation>
    </message>
    <message>
        <source>帮助改进 Zelvo</source>
        <translation>Help improve Zelvo</translation>
    </message>
    <message>
        <source>两项都默认关闭，随时可在「设置 › 通用 › 隐私」更改。</source>
        <translation>Both are off by default; change them any time in Settings › General › Privacy.</translation>
    </message>
    <message>
        <source>确认·继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>AI 正在分析文件，生成重命名建议…</source>
        <translation>AI is analyzing the files and suggesting new names…</translation>
    </message>
    <message>
        <source>批量重命名</source>
        <translation>Batch Rename</translation>
    </message>
    <message>
        <source>新文件名（含扩展名）</source>
        <translation>New file name (with extension)</translation>
    </message>
    <message>
        <source>新名字</source>
        <translation>New name</translation>
    </message>
    <message>
        <source>模板，如 {topic}_{date}_{n:03}</source>
        <translation>Template, e.g. {topic}_{date}_{n:03}</translation>
    </message>
    <message>
        <source>预览结果</source>
        <translation>Preview Result</translation>
    </message>
    <message>
        <source>↳ 名字无效，跳过</source>
        <translation>↳ Invalid name, skipped</translation>
    </message>
    <message>
        <source>（跳过：缺占位符值）</source>
        <translation>(Skipped: placeholder has no value)</translation>
    </message>
    <message>
        <source>原文件名</source>
        <translation>Original file name</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>Sequence number</translation>
    </message>
    <message>
        <source>补零序号（001、002…），位数可改，如 {n:04}</source>
        <translation>Zero-padded number (001, 002…); change the width, e.g. {n:04}</translation>
    </message>
    <message>
        <source>修改日期，如 2026-07-10；无法读取时为空</source>
        <translation>Modification date, e.g. 2026-07-10; empty when it cannot be read</translation>
    </message>
    <message>
        <source>文件类型（图片/文档/视频…）</source>
        <translation>File type (image/document/video…)</translation>
    </message>
    <message>
        <source>AI 识别的主题；缺值的文件会跳过</source>
        <translation>Topic recognized by AI; files without one are skipped</translation>
    </message>
    <message>
        <source>AI 识别的用途；缺值的文件会跳过</source>
        <translation>Purpose recognized by AI; files without one are skipped</translation>
    </message>
    <message>
        <source>正在为「%@」生成分槽建议…</source>
        <translation>Generating stage suggestions for “%@”…</translation>
    </message>
    <message numerus="yes">
        <source>分类前需要先解读 %lld 个文件（含尚未解读的列内示例）。</source>
        <translation>
            <numerusform>%lld file needs to be understood before sorting (including examples in the stages not yet understood).</numerusform>
            <numerusform>%lld files need to be understood before sorting (including examples in the stages not yet understood).</numerusform>
        </translation>
    </message>
    <message>
        <source>安排到 %@</source>
        <translation>Schedule for %@</translation>
    </message>
    <message>
        <source>建议将 %lld 个文件分配到「%@」的已有列。</source>
        <translation>Suggests placing %lld files in the existing stages of “%@”.</translation>
    </message>
    <message>
        <source>%lld 个文件保持原位。</source>
        <translation>%lld files stay where they are.</translation>
    </message>
    <message>
        <source>「%1$@」中的 %2$lld 个文件都建议保持原位。</source>
        <translation>All %2$lld files in “%1$@” are suggested to stay where they are.</translation>
    </message>
    <message>
        <source>将参考「%@」中已归列的 %lld 个示例文件；示例保持原位。</source>
        <translation>%2$lld files already placed in “%1$@” serve as examples; the examples stay where they are.</translation>
    </message>
    <message>
        <source>正在分析 %2$lld/%1$lld 个文件…</source>
        <translation>Analyzing %2$lld/%1$lld files…</translation>
    </message>
    <message numerus="yes">
        <source>分类前需要解读 %lld 个文件，但文件当前不可读。</source>
        <translation>
            <numerusform>%lld file needs to be understood before sorting, but it can’t be read right now.</numerusform>
            <numerusform>%lld files need to be understood before sorting, but they can’t be read right now.</numerusform>
        </translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再用命令调整组</source>
        <translation>An organize or rename is in progress; finish or close it before adjusting groups by command</translation>
    </message>
    <message>
        <source>这个操作暂时做不了。</source>
        <translation>This can’t be done right now.</translation>
    </message>
    <message>
        <source>归为一组</source>
        <translation>Group Together</translation>
    </message>
    <message>
        <source>把选定的文件拢成一个新组（增量，不动其它卡和已有组）</source>
        <translation>Gathers the chosen files into a new group (incremental: other cards and existing groups stay as they are)</translation>
    </message>
    <message>
        <source>数一数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>数一数命中多少个文件，只回一句信息、不改画布</source>
        <translation>Counts how many files match and answers with one message; the canvas does not change</translation>
    </message>
    <message>
        <source>重新分组</source>
        <translation>Regroup</translation>
    </message>
    <message>
        <source>把文件按类型/扩展名/修改时间重新分组（全量重分区）。带 parentGroupId 参数=「规则细分此组」：只对该组成员分桶并建成它的子组（组 id 先用 list_groups 查）</source>
        <translation>Regroups files by type, extension or modification time (a full repartition). With a parentGroupId parameter it subdivides that group by rule: only its members are bucketed, into subgroups of it (look the group id up with list_groups first)</translation>
    </message>
    <message>
        <source>归位</source>
        <translation>Put Away</translation>
    </message>
    <message>
        <source>把散落的卡片安置进语义贴合的既有组或框架（放不进则保持原样），不动已有组结构；「归位/放进组里/收拾散卡」走这里，推倒重建式整理不走这里</source>
        <translation>Places loose cards into existing groups or frames that fit their meaning (cards that fit nowhere stay as they are) without changing the existing groups; use it to put away, file into groups or tidy loose cards, not to rebuild the organization from scratch</translation>
    </message>
    <message>
        <source>智能整理</source>
        <translation>Smart Organize</translation>
    </message>
    <message>
        <source>用 AI 理解文件内容，按事情/主题归类成分组提案，到面板审阅后才落地；「按语义/主题/内容帮我分组、智能整理」走这里，按类型/扩展名/时间的确定性分组走 partition，安置散卡进既有组走 relocate。scope 三分：scope=wholeSpace 且省略 groupId=「智能整理」全空间重建；scope=currentSelection/predicate 且省略 groupId=「智能分桶」只把选中/筛出的这些文件分成组（范围外文件不动）；带 groupId 参数：普通组=细分为子组；流程框架=把 scope 指定的文件按内容提议放入已有列：currentSelection/predicate 处理所选/筛出文件（可在框架外），省略 input；wholeSpace 仅处理框架直属文件，input 默认 unsorted（未分列）或 all（全部直属文件）。参考列名及各列已有文件示例，示例不移动；缺理解时给显式补理解出口，不新增列，逐条审阅后落地；日历不支持 AI 排期（组 id 先用 list_groups 查）</source>
        <translation>Uses AI to understand file contents and proposes groups by matter or topic, applied only after review in the panel; use it to group by meaning, topic or content. Deterministic grouping by type, extension or time is partition; placing loose cards into existing groups is relocate. Three scopes: scope=wholeSpace without groupId rebuilds the whole space; scope=currentSelection/predicate without groupId groups only the selected or filtered files (files outside the scope stay); with a groupId: a plain group is subdivided into subgroups; a flow frame gets the scope&apos;s files proposed into its existing columns by content: currentSelection/predicate handles the selected or filtered files (they may be outside the frame) and omits input; wholeSpace handles only the frame&apos;s direct files, input unsorted (the default) or all (every direct file). Column names and the files already in each column serve as examples and do not move; files without an understanding get an explicit way to add one; no column is added; each proposal is reviewed before it is applied; calendars have no AI scheduling (look the group id up with list_groups first)</translation>
    </message>
    <message>
        <source>按模板批量重命名</source>
        <translation>Rename with Template</translation>
    </message>
    <message>
        <source>用占位符模板给命中文件批量改名，产出待审提案到面板（不直接改名）；占位符：{name}原名/{n}序号/{n:03}补零序号/{date}修改日期/{type}类型/{topic}主题/{purpose}用途，可混字面文本——「按 日期-主题 重命名」→ template=&quot;{date}-{topic}&quot;。用户没给模板、要 AI 起名走 smart-rename</source>
        <translation>Renames the matching files with a placeholder template, as a proposal to review in the panel (nothing is renamed directly); placeholders: {name} original name, {n} number, {n:03} zero-padded number, {date} modification date, {type} type, {topic} topic, {purpose} purpose, mixed with literal text — “rename as date-topic” → template=&quot;{date}-{topic}&quot;. When the user gives no template and wants AI names, use smart-rename</translation>
    </message>
    <message>
        <source>智能重命名</source>
        <translation>Smart Rename</translation>
    </message>
    <message>
        <source>用 AI 读文件理解（主题/用途/摘要）给命中文件起简洁有意义的新名字，产出待审提案到面板（不直接改名）；「帮我起名/智能重命名/名字改得有意义」走这里，用户给了明确模板或格式走 template-rename</source>
        <translation>Uses AI to read the files&apos; understandings (topic, purpose, summary) and gives the matching files short, meaningful names, as a proposal to review in the panel (nothing is renamed directly); use it to name files or make names meaningful; when the user gives an explicit template or format, use template-rename</translation>
    </message>
    <message>
        <source>智能重命名组</source>
        <translation>Smart Rename Group</translation>
    </message>
    <message>
        <source>让 AI 按成员内容给某个**组**起更贴切的名字，建议名会预填进组名编辑框等用户确认（不改文件名；改文件名走 smart-rename）；组 id 先用 list_groups 查</source>
        <translation>Has AI suggest a better name for a **group** from its members&apos; contents; the suggestion is filled into the group name field for the user to confirm (file names do not change; renaming files is smart-rename); look the group id up with list_groups first</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>找出符合条件的文件：在画布上高亮命中卡并报数，只读、不改画布不碰文件；「找一下/搜一搜/哪些文件是…」走这里，只要数量不要高亮走 count</source>
        <translation>Finds the files that match: highlights their cards on the canvas and reports the count; read-only, it changes neither the canvas nor any file; use it to find or search for files, and count when only the number is wanted</translation>
    </message>
    <message>
        <source>打开、预览或定位</source>
        <translation>Open, Preview or Reveal</translation>
    </message>
    <message>
        <source>对文件执行只读动作：open 用系统默认应用打开，preview 在白板内预览，reveal 在 Finder 中定位；singular 必填，predicate 多命中必须带非空核心 query</source>
        <translation>Runs a read-only action on files: open opens them in the default application, preview previews them on the board, reveal shows them in the File Manager; singular is required, and a predicate with several matches needs a non-empty core query</translation>
    </message>
    <message>
        <source>展开或折叠组</source>
        <translation>Expand or Collapse Groups</translation>
    </message>
    <message>
        <source>展开或折叠画布组；groups.all 作用于全部组，groups.groupIds 作用于指定组；按名字指称时先用 list_groups 查组 id；ScopeSpec 固定 wholeSpace</source>
        <translation>Expands or collapses canvas groups; groups.all acts on every group, groups.groupIds on the listed ones; when groups are named, look their ids up with list_groups first; the ScopeSpec is always wholeSpace</translation>
    </message>
    <message>
        <source>收纳或恢复组位</source>
        <translation>Stow or Restore Groups</translation>
    </message>
    <message>
        <source>收纳全部画布组，或把仍在收纳态的组恢复原位；direction 只允许 stowAll、restorePositions；ScopeSpec 固定 wholeSpace</source>
        <translation>Stows every canvas group, or puts the groups still stowed back where they were; direction is stowAll or restorePositions only; the ScopeSpec is always wholeSpace</translation>
    </message>
    <message>
        <source>移入阶段</source>
        <translation>Move to Stage</translation>
    </message>
    <message>
        <source>把 scope 内的文件移入某个流程框架的某个阶段：groupId=框架 id，slot=阶段 id（也可填阶段名，或 &quot;unsorted&quot;=未分列区），两者取自组数据节或 list_groups 披露的 id；不在该框架里的文件会被移入该框架并落到该阶段末尾；用户选中了文件就用 currentSelection；日历框架的 slot 填具体 YYYY-MM-DD（可在当前视窗外），unsorted 取消安排；日期只属于本空间放置，不改文件属性</source>
        <translation>Moves the scope&apos;s files into a stage of a flow frame: groupId is the frame id, slot the stage id (or the stage name, or &quot;unsorted&quot; for the unsorted area), both taken from the group data section or the ids list_groups shows; files not in the frame are moved into it, at the end of that stage; when the user has selected files, use currentSelection; for a calendar frame the slot is a date YYYY-MM-DD (it may lie outside the current view), and unsorted unschedules; the date belongs to this space&apos;s placement only and changes no file attribute</translation>
    </message>
    <message>
        <source>按规则分阶段</source>
        <translation>Sort into Stages by Rule</translation>
    </message>
    <message>
        <source>对某个流程框架按一组「谓词→阶段」规则做确定性分阶段：groupId=框架 id，rules=[{slot:阶段 id 或阶段名, predicate:谓词}]（非空，按顺序首个命中生效，都不命中的文件留在原处），input=&quot;unsorted&quot;（默认，只处理未分列区）或 &quot;all&quot;（整个框架的直属文件）；scope 用 {&quot;wholeSpace&quot;:{}}</source>
        <translation>Sorts a flow frame&apos;s files into stages by a list of predicate → stage rules, deterministically: groupId is the frame id, rules=[{slot: stage id or stage name, predicate: predicate}] (not empty; the first matching rule wins, files that match none stay where they are), input=&quot;unsorted&quot; (the default, the unsorted area only) or &quot;all&quot; (every direct file of the frame); scope is {&quot;wholeSpace&quot;:{}}</translation>
    </message>
    <message>
        <source>查组结构</source>
        <translation>Look Up Groups</translation>
    </message>
    <message>
        <source>列出当前空间的全部组：组 id、名字、直接卡数、子组数、全部成员数、用户意图、AI 简介，外加散卡数；要按组查文件/统计前先用它拿组 id</source>
        <translation>Lists every group of the current space: group id, name, direct cards, subgroups, all members, the user&apos;s intent and the AI summary, plus the number of loose cards; use it for group ids before looking files up or counting by group</translation>
    </message>
    <message>
        <source>查文件</source>
        <translation>Look Up Files</translation>
    </message>
    <message>
        <source>按谓词或组 id 查文件，返回总数与文件行（可选字段投影、limit 条数；limit=0 只要总数=纯统计）；组 id 先用 list_groups 拿</source>
        <translation>Looks files up by predicate or group id and returns the total and one line per file (optional field projection and limit; limit=0 returns the total alone, for counting); get group ids with list_groups first</translation>
    </message>
    <message>
        <source>读文件理解</source>
        <translation>Read File Understanding</translation>
    </message>
    <message>
        <source>按文件 id 读 AI 理解全文（用途/主题/实体/标签/备注+内容摘要全文），回答内容级问题用它；一次最多 %lld 个 id（id 先用 query_cards 拿）</source>
        <translation>Reads the full AI understanding of files by id (purpose, topic, entities, tags, note and the whole content summary); use it to answer questions about content; at most %lld ids per call (get the ids with query_cards first)</translation>
    </message>
    <message numerus="yes">
        <source>查了 %1$lld 步仍未收敛。查证路径：%2$@</source>
        <translation>
            <numerusform>Still no answer after %1$lld step. Steps taken: %2$@</numerusform>
            <numerusform>Still no answer after %1$lld steps. Steps taken: %2$@</numerusform>
        </translation>
    </message>
    <message>
        <source>%1$@%2$@：%3$@</source>
        <translation>%1$@%2$@: %3$@</translation>
    </message>
    <message>
        <source>%1$@%2$@</source>
        <translation>%1$@%2$@</translation>
    </message>
    <message>
        <source>且</source>
        <translation>and</translation>
    </message>
    <message>
        <source>或</source>
        <translation>or</translation>
    </message>
    <message>
        <source>（%@）</source>
        <translation>(%@)</translation>
    </message>
    <message>
        <source>&quot;%@&quot;</source>
        <translation>“%@”</translation>
    </message>
    <message>
        <source>/</source>
        <translation>/</translation>
    </message>
    <message>
        <source>%1$@含 &quot;%2$@&quot;</source>
        <translation>%1$@ contains “%2$@”</translation>
    </message>
    <message>
        <source>%1$@是 &quot;%2$@&quot;</source>
        <translation>%1$@ is “%2$@”</translation>
    </message>
    <message>
        <source>%1$@包含 &quot;%2$@&quot;</source>
        <translation>%1$@ includes “%2$@”</translation>
    </message>
    <message>
        <source>%1$@含 %2$@ 之一</source>
        <translation>%1$@ includes one of %2$@</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>name</translation>
    </message>
    <message>
        <source>上级文件夹</source>
        <translation>parent folder</translation>
    </message>
    <message>
        <source>在阶段「%@」</source>
        <translation>in stage “%@”</translation>
    </message>
    <message>
        <source>在框架的未分阶段区</source>
        <translation>in the frame’s unsorted area</translation>
    </message>
    <message>
        <source>类型是%@</source>
        <translation>type is %@</translation>
    </message>
    <message>
        <source>类型属于 %@</source>
        <translation>type is one of %@</translation>
    </message>
    <message numerus="yes">
        <source>最近 %lld 天内修改</source>
        <translation>
            <numerusform>modified in the last %lld day</numerusform>
            <numerusform>modified in the last %lld days</numerusform>
        </translation>
    </message>
    <message>
        <source>修改日期早于 %@</source>
        <translation>modified before %@</translation>
    </message>
    <message>
        <source>修改日期晚于 %@</source>
        <translation>modified after %@</translation>
    </message>
    <message>
        <source>选中的文件</source>
        <translation>the selected files</translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>all files</translation>
    </message>
    <message numerus="yes">
        <source>命中 %lld 张</source>
        <translation>
            <numerusform>%lld card matched</numerusform>
            <numerusform>%lld cards matched</numerusform>
        </translation>
    </message>
    <message>
        <source>（注意：画布选区已变化，本命令仍作用于提交时选中的文件）</source>
        <translation> (Note: the canvas selection has changed; this command still acts on the files selected when it was submitted)</translation>
    </message>
    <message>
        <source>范围：〔%1$@〕；命中：%2$lld；将打开：%3$lld；尚未解读：%4$lld。将用每个文件的系统默认应用打开吗？Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。</source>
        <translation>Scope: [%1$@]; matched: %2$lld; to open: %3$lld; not yet understood: %4$lld. Open each file with its default application? Zelvo Rozidedor cannot undo this; Cancel opens nothing.</translation>
    </message>
    <message>
        <source>正在%1$@…（%2$lld/%3$lld）</source>
        <translation>%1$@… (%2$lld/%3$lld)</translation>
    </message>
    <message>
        <source>正在%1$@…（%2$lld/%3$lld｜已读取 %4$lld 个文件的解读摘要并发送给 AI）</source>
        <translation>%1$@… (%2$lld/%3$lld | summaries of %4$lld files read and sent to the AI)</translation>
    </message>
    <message>
        <source>（查证 %1$lld 步：%2$@）</source>
        <translation> (checked in %1$lld steps: %2$@)</translation>
    </message>
    <message>
        <source>（已读取 %lld 个文件的解读摘要并发送给 AI）</source>
        <translation>(Summaries of %lld files were read and sent to the AI)</translation>
    </message>
    <message>
        <source>折叠全部组（将更改 %lld 个组）</source>
        <translation>Collapse all groups (changes %lld groups)</translation>
    </message>
    <message>
        <source>展开全部组（将更改 %lld 个组）</source>
        <translation>Expand all groups (changes %lld groups)</translation>
    </message>
    <message>
        <source>折叠 %lld 个指定组</source>
        <translation>Collapse the %lld named groups</translation>
    </message>
    <message>
        <source>展开 %lld 个指定组</source>
        <translation>Expand the %lld named groups</translation>
    </message>
    <message>
        <source>把〔%1$@〕的文件（命中 %2$lld 张）%3$@</source>
        <translation>Files of [%1$@] (%2$lld matched): %3$@</translation>
    </message>
    <message>
        <source>把〔%1$@〕的文件（命中 %2$lld 张，另 %3$lld 张尚未解读）%4$@</source>
        <translation>Files of [%1$@] (%2$lld matched, %3$lld more not yet understood): %4$@</translation>
    </message>
    <message>
        <source>（另 %lld 张尚未解读）</source>
        <translation> (%lld more not yet understood)</translation>
    </message>
    <message>
        <source>拢成组『%@』</source>
        <translation>gather into the group “%@”</translation>
    </message>
    <message>
        <source>按%@重新分组</source>
        <translation>regroup by %@</translation>
    </message>
    <message>
        <source>按%1$@重新分组为 %2$lld 组</source>
        <translation>regroup by %1$@ into %2$lld groups</translation>
    </message>
    <message>
        <source>（另 %lld 张未分组）</source>
        <translation> (%lld more left ungrouped)</translation>
    </message>
    <message>
        <source>将组『%1$@』（%2$lld 个文件）按%3$@拆分；计划子组数：%4$lld，留在原组的文件数：%5$lld。</source>
        <translation>Split the group “%1$@” (%2$lld files) by %3$@; planned subgroups: %4$lld, files left in the group: %5$lld.</translation>
    </message>
    <message>
        <source>将目标组（%1$lld 个文件）按%2$@拆分；计划子组数：%3$lld，留在原组的文件数：%4$lld。</source>
        <translation>Split the target group (%1$lld files) by %2$@; planned subgroups: %3$lld, files left in the group: %4$lld.</translation>
    </message>
    <message>
        <source>（另 %lld 张尚未解读，均在该组之外，不影响本次拆分）</source>
        <translation> (%lld more not yet understood, all outside the group; the split is not affected)</translation>
    </message>
    <message>
        <source>移回未分阶段</source>
        <translation>move back to unsorted</translation>
    </message>
    <message>
        <source>按规则把「%1$@」的 %2$lld 张分到 %3$lld 个阶段，%4$lld 张未匹配留在原处</source>
        <translation>By the rules, put %2$lld cards of “%1$@” into %3$lld stages; %4$lld unmatched stay where they are</translation>
    </message>
    <message>
        <source>目标框架</source>
        <translation>the target block</translation>
    </message>
    <message>
        <source>指定维度</source>
        <translation>the given dimension</translation>
    </message>
    <message>
        <source>让 AI 建议新名字</source>
        <translation>let the AI suggest new names</translation>
    </message>
    <message>
        <source>按模板『%@』重命名</source>
        <translation>rename by the template “%@”</translation>
    </message>
    <message>
        <source>让 AI 建议新名字（%lld 条建议，确认后到详情里审阅）</source>
        <translation>let the AI suggest new names (%lld suggestions; review them in the details after confirming)</translation>
    </message>
    <message>
        <source>让 AI 建议新名字（%1$lld 条建议，跳过 %2$lld 个，确认后到详情里审阅）</source>
        <translation>let the AI suggest new names (%1$lld suggestions, %2$lld skipped; review them in the details after confirming)</translation>
    </message>
    <message>
        <source>按模板『%1$@』重命名（%2$lld 条建议，跳过 %3$lld 个，确认后到详情里审阅）</source>
        <translation>rename by the template “%1$@” (%2$lld suggestions, %3$lld skipped; review them in the details after confirming)</translation>
    </message>
    <message>
        <source>按模板『%1$@』重命名（%2$lld 条建议，确认后到详情里审阅）</source>
        <translation>rename by the template “%1$@” (%2$lld suggestions; review them in the details after confirming)</translation>
    </message>
    <message>
        <source>执行「%@」</source>
        <translation>run “%@”</translation>
    </message>
    <message>
        <source>
（另 %lld 张尚未解读，结果可能不完整）</source>
        <translation>
(%lld more not yet understood; the answer may be incomplete)</translation>
    </message>
    <message>
        <source>
（这些文件当前不可读，无法补解读。）</source>
        <translation>
(These files cannot be read now, so they cannot be understood.)</translation>
    </message>
    <message>
        <source>
这批含 %lld 张图片；未配置视觉模型时只依据文件名和文字识别，可能无法判断画面内容。</source>
        <translation>
This batch holds %lld images; without a vision model only file names and recognized text are used, so image content may not be judged.</translation>
    </message>
    <message>
        <source>已取消这条命令。</source>
        <translation>This command was cancelled.</translation>
    </message>
    <message>
        <source>已放弃这条命令。</source>
        <translation>This command was dropped.</translation>
    </message>
    <message>
        <source>命中 0 张：%lld 张文件尚未解读，无法按语义筛选。</source>
        <translation>0 matched: %lld files are not yet understood and cannot be filtered by meaning.</translation>
    </message>
    <message>
        <source>命中 0 张：%lld 张文件尚未解读，且这些文件当前不可读，无法补解读。</source>
        <translation>0 matched: %lld files are not yet understood, and they cannot be read now to be understood.</translation>
    </message>
    <message>
        <source>解读完成：命中仍为 0 张。</source>
        <translation>Understanding done: still 0 matched.</translation>
    </message>
    <message>
        <source>解读完成：命中仍为 0 张，另 %lld 张未能解读（在详情里可查看原因并重试）。</source>
        <translation>Understanding done: still 0 matched; %lld more could not be understood (see why and retry in the details).</translation>
    </message>
    <message>
        <source>解读完成：命中仍为 0 张，另 %lld 张尚未解读——重试这条命令可继续补解读。</source>
        <translation>Understanding done: still 0 matched; %lld more are not yet understood. Run this command again to understand more.</translation>
    </message>
    <message>
        <source>AI 未配置或不可用，请在设置里配置后再试。</source>
        <translation>The AI is not set up or not available. Set it up in Settings and try again.</translation>
    </message>
    <message>
        <source>AI 连接出了点问题，稍后再试。</source>
        <translation>Couldn’t reach the AI. Please try again later.</translation>
    </message>
    <message>
        <source>没太听懂这条指令，换个说法试试？</source>
        <translation>That instruction wasn’t clear. Try saying it another way?</translation>
    </message>
    <message>
        <source>这个操作只支持整个空间，不能只对选中或筛选出的文件做。</source>
        <translation>This works on the whole space only, not on selected or filtered files.</translation>
    </message>
    <message>
        <source>提交这条命令时有选中的文件，这个操作会优先作用于选区；若要按描述找其他文件，请先清除选区再试。</source>
        <translation>Files were selected when this command was submitted, and this action works on the selection first. To find other files by description, clear the selection and try again.</translation>
    </message>
    <message>
        <source>已选中框架「%@」，这条命令却落到了别的框架；要处理别的框架请说出它的名字，或先取消选中。</source>
        <translation>The block &quot;%@&quot; is selected, but this command landed on another block. To work on another block, name it or deselect first.</translation>
    </message>
    <message>
        <source>画布上有多个框架，请先选中一个框架，或说出框架名。</source>
        <translation>The canvas has several blocks. Select one first, or name the block.</translation>
    </message>
    <message>
        <source>指定的组不存在或已解散，请重新选择后再试。</source>
        <translation>The group no longer exists or was dissolved. Choose again and retry.</translation>
    </message>
    <message>
        <source>AI 模型当前不可用，请稍后重试。</source>
        <translation>The AI model is not available right now. Please try again later.</translation>
    </message>
    <message>
        <source>AI 请求无法构造，换个说法或稍后再试。</source>
        <translation>The AI request could not be built. Try saying it another way, or try again later.</translation>
    </message>
    <message>
        <source>AI 返回无法解析，换个说法或稍后再试。</source>
        <translation>The AI’s reply could not be read. Try saying it another way, or try again later.</translation>
    </message>
    <message>
        <source>AI 请求过于频繁，请稍后重试。</source>
        <translation>Too many AI requests. Please try again later.</translation>
    </message>
    <message>
        <source>未启用 Zelvo 内置额度；你仍可在设置中配置自己的 API Key。</source>
        <translation>Zelvo’s built-in credits are not enabled; you can still set up your own API key in Settings.</translation>
    </message>
    <message>
        <source>Zelvo 内置额度已用完；也可以改用自己的 Key。</source>
        <translation>Zelvo’s built-in credits are used up; you can also use your own key.</translation>
    </message>
    <message>
        <source>Zelvo 本月免费额度已用完；也可以改用自己的 Key。</source>
        <translation>Zelvo’s free credits for this month are used up; you can also use your own key.</translation>
    </message>
    <message>
        <source>出了点问题，没能执行。</source>
        <translation>Something went wrong; it wasn’t done.</translation>
    </message>
    <message>
        <source>有整理或重命名正在进行，先完成或关闭它再重命名</source>
        <translation>An organize or rename is in progress; finish or close it before renaming</translation>
    </message>
    <message>
        <source>上一次操作的结果还在面板上，先确认或关闭它再重命名</source>
        <translation>The last result is still on the panel; confirm or close it before renaming</translation>
    </message>
    <message>
        <source>期间有新的搜索输入，这条搜索命令的结果未上屏；需要时请重新执行。</source>
        <translation>A new search was typed meanwhile, so this search command’s result was not shown; run it again if needed.</translation>
    </message>
    <message>
        <source>没有可打开的文件</source>
        <translation>No files to open</translation>
    </message>
    <message>
        <source>没有可定位的文件</source>
        <translation>No files to show</translation>
    </message>
    <message numerus="yes">
        <source>已打开 %lld 个文件</source>
        <translation>
            <numerusform>Opened %lld file</numerusform>
            <numerusform>Opened %lld files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已在 Finder 中定位 %lld 个文件</source>
        <translation>
            <numerusform>Showed %lld file in the File Manager</numerusform>
            <numerusform>Showed %lld files in the File Manager</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可预览的文件</source>
        <translation>No files to preview</translation>
    </message>
    <message>
        <source>共 %1$lld 个文件，已先看前 %2$lld 个；请缩小范围后继续预览</source>
        <translation>%1$lld files in all; previewing the first %2$lld. Narrow the scope to preview the rest</translation>
    </message>
    <message numerus="yes">
        <source>已并排预览 %lld 个文件</source>
        <translation>
            <numerusform>Previewed %lld file side by side</numerusform>
            <numerusform>Previewed %lld files side by side</numerusform>
        </translation>
    </message>
    <message>
        <source>审阅栏打开时暂时不能显示文件预览</source>
        <translation>Previews cannot be shown while the review panel is open</translation>
    </message>
    <message>
        <source>当前无法显示文件预览</source>
        <translation>The preview cannot be shown right now</translation>
    </message>
    <message>
        <source>这个文件在折叠的组里，展开该组后再预览</source>
        <translation>This file is in a collapsed group; expand the group to preview it</translation>
    </message>
    <message numerus="yes">
        <source>已预览 %lld 个文件</source>
        <translation>
            <numerusform>Previewed %lld file</numerusform>
            <numerusform>Previewed %lld files</numerusform>
        </translation>
    </message>
    <message>
        <source>没有可重命名的文件</source>
        <translation>No files to rename</translation>
    </message>
    <message>
        <source>Zelvo AI 额度已用完</source>
        <translation>Zelvo AI credits used up</translation>
    </message>
    <message>
        <source>Zelvo AI 已暂停</source>
        <translation>Zelvo AI is paused</translation>
    </message>
    <message>
        <source>Zelvo AI 正在维护</source>
        <translation>Zelvo AI is under maintenance</translation>
    </message>
    <message>
        <source>充值后即可继续整理；也可以改用自己的 Key。</source>
        <translation>Top up to keep organizing, or switch to your own key.</translation>
    </message>
    <message>
        <source>付费额度为负（通常因退款），充值后自动恢复。</source>
        <translation>Your paid balance is negative (usually after a refund); it resumes once you top up.</translation>
    </message>
    <message>
        <source>请稍后再试；也可以改用自己的 Key。</source>
        <translation>Please try again later, or switch to your own key.</translation>
    </message>
    <message>
        <source>想怎么整理就怎么说，比如「把文件名带“发票”的放到一起」</source>
        <translation>Say how you want things organized, e.g. “put the files named ‘invoice’ together”</translation>
    </message>
    <message>
        <source>问 Zelvo</source>
        <translation>Ask Zelvo</translation>
    </message>
    <message>
        <source>还没设置 AI，去「设置 › AI」完成</source>
        <translation>AI isn’t set up yet; finish it in Settings › AI</translation>
    </message>
    <message>
        <source>最近一次 AI 调用失败：%@</source>
        <translation>The last AI call failed: %@</translation>
    </message>
    <message>
        <source>思考中…</source>
        <translation>Thinking…</translation>
    </message>
    <message>
        <source>正在解读 %lld/%lld…</source>
        <translation>Understanding %lld/%lld…</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Run</translation>
    </message>
    <message numerus="yes">
        <source>先解读 %lld 个文件再算</source>
        <translation>
            <numerusform>Understand %lld file first, then recalculate</numerusform>
            <numerusform>Understand %lld files first, then recalculate</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>先解读这 %lld 个文件</source>
        <translation>
            <numerusform>Understand this %lld file first</numerusform>
            <numerusform>Understand these %lld files first</numerusform>
        </translation>
    </message>
    <message>
        <source>有新结果</source>
        <translation>New result</translation>
    </message>
    <message>
        <source>有未读错误</source>
        <translation>Unread error</translation>
    </message>
    <message>
        <source>应用所选（%lld）</source>
        <translation>Apply selected (%lld)</translation>
    </message>
    <message>
        <source>提个建议</source>
        <translation>Suggest a feature</translation>
    </message>
    <message>
        <source>⌘K</source>
        <translation>Ctrl+K</translation>
    </message>
    <message>
        <source>材料清单：%@
请先检查清单中的原文件、组结构和备注，在这里补充任务后自行发送。</source>
        <translation>Materials list: %@
Check the original files, the group structure and the notes in the list first, then add your task here and send it yourself.</translation>
    </message>
    <message>
        <source>无法读取原文件，请检查后重新投放：%@</source>
        <translation>The original file can’t be read. Check it and drop it again: %@</translation>
    </message>
    <message>
        <source>此项目不能作为文件材料交付，请选择普通文件：%@</source>
        <translation>This item can’t be handed over as a file. Choose a regular file: %@</translation>
    </message>
    <message>
        <source>请先选择文件或组。</source>
        <translation>Select files or a group first.</translation>
    </message>
    <message>
        <source>所选材料已变化，请重新选择。</source>
        <translation>The selected materials have changed. Select them again.</translation>
    </message>
    <message>
        <source>目标任务不可用，请重新选择。</source>
        <translation>The target task isn’t available. Choose again.</translation>
    </message>
    <message>
        <source>材料链接过长，请减少本次文件数量后重试。</source>
        <translation>The materials link is too long. Hand over fewer files and try again.</translation>
    </message>
    <message>
        <source>无法读取 ChatGPT 本机任务。请检查客户端安装后重试，或选择新任务。</source>
        <translation>Can’t read the ChatGPT tasks on this computer. Check the app’s installation and try again, or choose a new task.</translation>
    </message>
    <message>
        <source>应用已不可用，请检查安装后重试。</source>
        <translation>The app is no longer available. Check its installation and try again.</translation>
    </message>
    <message>
        <source>在 %@ 中继续</source>
        <translation>Continue in %@</translation>
    </message>
    <message>
        <source>发所选给 AI</source>
        <translation>Send the Selection to AI</translation>
    </message>
    <message>
        <source>Cowork · 新任务</source>
        <translation>Cowork · New Task</translation>
    </message>
    <message numerus="yes">
        <source>%lld 个此前准备过，本次仍保留</source>
        <translation>
            <numerusform>%lld was prepared before and is included again</numerusform>
            <numerusform>%lld were prepared before and are included again</numerusform>
        </translation>
    </message>
    <message>
        <source>新任务的提示按客户端统计，不代表同一会话已经接收。</source>
        <translation>Counted per app for new tasks; it doesn’t mean the same conversation received them.</translation>
    </message>
    <message>
        <source>新任务</source>
        <translation>New Task</translation>
    </message>
    <message>
        <source>更改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>打开后，确认材料、补充任务并自行发送。</source>
        <translation>Once it opens, check the materials, add your task and send it yourself.</translation>
    </message>
    <message>
        <source>将复制材料说明。打开任务后，请自行粘贴并发送。</source>
        <translation>The instructions will be copied. Once the task opens, paste them and send them yourself.</translation>
    </message>
    <message>
        <source>引用原文件，清单和备注固定。</source>
        <translation>The original files are referenced; the list and the notes are fixed.</translation>
    </message>
    <message>
        <source>文件怎么保存</source>
        <translation>How Files Are Kept</translation>
    </message>
    <message>
        <source>内容随后续修改变化；移动或删除原件可能导致读取失败。清单保存在「文稿 / Zelvo Materials」，可在工具坞设置中管理。</source>
        <translation>Their contents follow later changes; moving or deleting an original may make it unreadable. The list is kept in “Documents / Zelvo Materials” and can be managed in the Tool Dock settings.</translation>
    </message>
    <message>
        <source>选择任务</source>
        <translation>Choose a Task</translation>
    </message>
    <message>
        <source>刷新任务</source>
        <translation>Refresh Tasks</translation>
    </message>
    <message>
        <source>搜索已加载的任务</source>
        <translation>Search Loaded Tasks</translation>
    </message>
    <message>
        <source>本机已有任务</source>
        <translation>Tasks on This Computer</translation>
    </message>
    <message>
        <source>没有匹配的本机任务。</source>
        <translation>No matching tasks on this computer.</translation>
    </message>
    <message>
        <source>加载更多</source>
        <translation>Load More</translation>
    </message>
    <message>
        <source>你的草稿会保留</source>
        <translation>Your draft is kept</translation>
    </message>
    <message>
        <source>未命名任务</source>
        <translation>Untitled Task</translation>
    </message>
    <message>
        <source>正在准备并打开 %@…</source>
        <translation>Preparing and opening %@…</translation>
    </message>
    <message>
        <source>文件已准备好</source>
        <translation>Files Are Ready</translation>
    </message>
    <message>
        <source>未能完成打开，材料已保留</source>
        <translation>Opening didn’t finish; the materials are kept</translation>
    </message>
    <message>
        <source>说明已复制。请在 ChatGPT 中粘贴并发送。</source>
        <translation>The instructions were copied. Paste them in ChatGPT and send them.</translation>
    </message>
    <message>
        <source>请在 %@ 中检查材料并发送任务。</source>
        <translation>Check the materials in %@ and send the task.</translation>
    </message>
    <message>
        <source>复制说明</source>
        <translation>Copy Instructions</translation>
    </message>
    <message>
        <source>显示文件清单</source>
        <translation>Show the File List</translation>
    </message>
    <message>
        <source>检查应用</source>
        <translation>Check the App</translation>
    </message>
    <message>
        <source>准备并打开</source>
        <translation>Prepare and Open</translation>
    </message>
    <message>
        <source>复制并打开</source>
        <translation>Copy and Open</translation>
    </message>
    <message>
        <source>无法准备材料</source>
        <translation>Can’t Prepare the Materials</translation>
    </message>
    <message>
        <source>无法把说明写入剪贴板。</source>
        <translation>The instructions couldn’t be put on the clipboard.</translation>
    </message>
    <message>
        <source>无来源</source>
        <translation>No source</translation>
    </message>
    <message>
        <source>%lld 个来源</source>
        <translation>%lld sources</translation>
    </message>
    <message>
        <source>%lld</source>
        <translation>%lld</translation>
    </message>
    <message>
        <source>忽略这个文件夹</source>
        <translation>Ignore This Folder</translation>
    </message>
    <message>
        <source>此目录（含新增）不再报告新文件；可在空间设置中恢复</source>
        <translation>New files in this folder (including later ones) are no longer reported; you can restore it in Space Settings</translation>
    </message>
    <message>
        <source>以后不再提示这个文件</source>
        <translation>Don’t suggest this file again</translation>
    </message>
    <message>
        <source>审阅并移动…</source>
        <translation>Review and Move…</translation>
    </message>
    <message>
        <source>整理时这里变成审阅栏</source>
        <translation>While organizing, this becomes the review bar</translation>
    </message>
    <message>
        <source>给各组选文件夹并移动文件（先预览再执行）</source>
        <translation>Choose a folder for each group and move the files (preview first, then apply)</translation>
    </message>
    <message>
        <source>把此组移到画布中央</source>
        <translation>Move this group to the center of the canvas</translation>
    </message>
    <message>
        <source>全部加入，按文件夹成组</source>
        <translation>Add All, Grouped by Folder</translation>
    </message>
    <message>
        <source>确认·应用</source>
        <translation>Confirm and Apply</translation>
    </message>
    <message>
        <source>忽略这条建议</source>
        <translation>Ignore This Suggestion</translation>
    </message>
    <message>
        <source>组名建议 JSON 解析失败</source>
        <translation>the group name suggestion is not valid JSON</translation>
    </message>
    <message>
        <source>重命名建议 JSON 解析失败</source>
        <translation>the rename suggestions are not valid JSON</translation>
    </message>
    <message>
        <source>该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。
数据库：%@
原因：%@</source>
        <translation>This file is not a Zelvo Rozidedor database; Zelvo Rozidedor left it unchanged.
Database: %@
Reason: %@</translation>
    </message>
    <message>
        <source>只能打开应用</source>
        <translation>Opens applications only</translation>
    </message>
    <message>
        <source>松手发给 AI</source>
        <translation>Release to send to AI</translation>
    </message>
    <message>
        <source>发给 AI…</source>
        <translation>Send to AI…</translation>
    </message>
    <message>
        <source>未知的数据库迁移：%@</source>
        <translation>Unknown database migration: %@</translation>
    </message>
    <message>
        <source>数据库包含本版本无法识别的迁移：%@</source>
        <translation>The database contains migrations this version doesn&apos;t recognize: %@</translation>
    </message>
    <message>
        <source>文件中有其他应用的表（%@），但没有本应用的迁移记录</source>
        <translation>The file has another app&apos;s tables (%@) but no migration record of this app</translation>
    </message>
    <message>
        <source>无法写入孤儿修复的未完成升级标记（%@）</source>
        <translation>Couldn&apos;t write the unfinished-upgrade marker of the orphan repair (%@)</translation>
    </message>
    <message>
        <source>无法安全修复外键孤儿行：%@</source>
        <translation>Orphaned foreign-key rows can&apos;t be repaired safely: %@</translation>
    </message>
    <message>
        <source>为 %@ 冻结恢复点失败：%@</source>
        <translation>Couldn&apos;t freeze a recovery point for %@: %@</translation>
    </message>
    <message>
        <source>QXT-135 历史身份合并后校验失败：%@</source>
        <translation>QXT-135 the check after merging historical identities failed: %@</translation>
    </message>
    <message>
        <source>孤儿修复前恢复点写入失败（%@）：%@</source>
        <translation>Couldn&apos;t write the recovery point before the orphan repair (%@): %@</translation>
    </message>
    <message>
        <source>孤儿修复前恢复点未通过迁移记录或 SQLite 完整性校验（%@）</source>
        <translation>The recovery point before the orphan repair failed the migration record or SQLite integrity check (%@)</translation>
    </message>
    <message>
        <source>%@ 个暂存架持有的文件引用其来源空间已不存在，而当前库版本不允许无来源引用</source>
        <translation>Shelf items hold %@ file references whose source space no longer exists, and this database version doesn&apos;t allow references without a source</translation>
    </message>
    <message>
        <source>恢复点仍含写权限（%@）</source>
        <translation>The recovery point is still writable (%@)</translation>
    </message>
    <message>
        <source>备份未通过 %@ 迁移记录或 SQLite 完整性校验（%@）</source>
        <translation>The backup failed the %@ migration record or SQLite integrity check (%@)</translation>
    </message>
</context>
</TS>
